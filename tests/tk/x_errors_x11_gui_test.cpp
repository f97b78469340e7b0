// X errors that nothing handles reach the fault hook, and the program goes on.
// Provoked for real: X11 refuses a window of more than 32767 pixels, and a
// ttk frame that tall asks for a pixmap of its size at every redraw, which
// the server answers with BadAlloc (what about 300 download cards do to the
// list's inner frame).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tk/interp.h"

namespace pelmora::tk {
namespace {

using namespace std::chrono_literals;

class XErrors : public ::testing::Test {
 protected:
  Interp tk;
  std::vector<Fault> faults;
  void SetUp() override {
    tk.set_fault_hook([this](const Fault& f) { faults.push_back(f); });
    tk.call("wm", "geometry", ".", "300x200+0+0");
  }
  template <class Pred>
  bool wait_for(Pred pred, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < deadline) {
      tk.update();
      tk.do_one_event(false);
    }
    return pred();
  }
  // A frame taller than the server allows, shown and drawn.
  void tall_frame(const std::string& path) {
    tk.call("ttk::frame", path, "-width", 100, "-height", 40000);
    tk.call("place", path, "-x", 0, "-y", 0);
  }
};

TEST_F(XErrors, ARefusedRequestBecomesOneFaultAndTheProgramGoesOn) {
  tall_frame(".tall");
  ASSERT_TRUE(wait_for([&] { return !faults.empty(); })) << "no fault reported";
  // One redraw brings several errors (the pixmap refused, then the drawing
  // into it and its release); they make one fault, named after the first.
  ASSERT_EQ(faults.size(), 1u);
  const Fault& fault = faults[0];
  EXPECT_EQ(fault.kind, "XError");
  EXPECT_EQ(fault.message, "BadAlloc (insufficient resources for operation) in X_CreatePixmap");
  EXPECT_NE(fault.trace.find("X error BadAlloc (insufficient resources for operation): request "
                             "X_CreatePixmap (53.0)"),
            std::string::npos)
      << fault.trace;
  EXPECT_NE(fault.trace.find("\n"), std::string::npos) << "the other errors of the redraw are in the trace";

  // Still alive, and still drawing: a new window appears.
  tk.call("ttk::label", ".after", "-text", "ещё жив");
  tk.call("place", ".after", "-x", 120, "-y", 0);
  tk.update();
  EXPECT_TRUE(tk.call("winfo", "ismapped", ".after").to_bool());

  // The same errors again (every redraw of the frame brings them) are not
  // reported again.
  tk.call("destroy", ".tall");
  tall_frame(".tall2");
  tk.update();
  // Errors that Tk expects stay Tk's: embedding into a window that does not
  // exist is refused by the server with BadWindow, which Tk turns into a Tcl
  // error of its own.
  try {
    tk.call("toplevel", ".embedded", "-use", "0x3fffff");
    ADD_FAILURE() << "Tk embedded into a window that does not exist";
  } catch (const TclError& e) {
    EXPECT_EQ(e.result(), "couldn't create child of window \"0x3fffff\"");
  }
  wait_for([] { return false; }, 300ms);
  EXPECT_EQ(faults.size(), 1u);
}

}  // namespace
}  // namespace pelmora::tk
