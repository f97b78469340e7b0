// The window handle, owned photos and text widths under the real Tk.
#include "tk/window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/gui_wait.h"
#include "support/hostile_texts.h"
#include "tk/photo.h"
#include "tk/text_measure.h"

namespace pelmora::tk {
namespace {

// The key code of the A key: X11's, or Windows' virtual-key code, which Tk
// on Windows takes from the key symbol.
#ifdef _WIN32
constexpr int kKeyA = 65;
#else
constexpr int kKeyA = 38;
#endif

// Each test gets its own interpreter, so widget names, fonts and variables do not carry over. tk
// is declared before root because root is built from it.
class WindowTest : public ::testing::Test {
 protected:
  Interp tk;
  Window root{tk, "."};
  std::vector<Fault> faults;
  void SetUp() override {
    tk.set_fault_hook([this](const Fault& f) { faults.push_back(f); });
  }
  std::vector<std::string> images() { return tk.call("image", "names").to_strings(); }
  // A 2x1 PNG, made by Tk itself.
  std::vector<std::uint8_t> png() {
    std::string scratch = tk.call("image", "create", "photo", "-width", 2, "-height", 1).str();
    // The -to corner is exclusive: 0 0 to 2 1 fills exactly the two pixels.
    tk.call(scratch, "put", "red", "-to", 0, 0, 2, 1);
    std::vector<std::uint8_t> bytes = tk.call(scratch, "data", "-format", "png").to_bytes();
    // The scratch image goes before returning, or it would show up in the image lists that the
    // photo test compares.
    tk.call("image", "delete", scratch);
    return bytes;
  }
};

TEST_F(WindowTest, CreatesConfiguresAndCommandsInOneStep) {
  int clicks = 0;
  // The label is a script that would set ::pwned; the last lines check that it stayed text through
  // creation, reading and the click.
  Window b = root.create("ttk::button", "ok", {{"-text", "[set ::pwned 1]"}}, [&] { ++clicks; });
  EXPECT_EQ(b.path(), ".ok");
  EXPECT_EQ(b.cget("-text").str(), "[set ::pwned 1]");
  // invoke runs the command before it returns, so the count can be checked without the event loop.
  b.call("invoke");
  EXPECT_EQ(clicks, 1);
  // The handle to the frame is a temporary that is gone after this statement, yet .box.l goes on
  // working below: a Window names a widget and does not destroy it when it goes out of scope.
  Window inner = root.create("ttk::frame", "box").create("ttk::label", "l", {{"-text", "x"}});
  EXPECT_EQ(inner.path(), ".box.l");
  inner.configure({{"-text", "y"}});
  EXPECT_EQ(inner.cget("-text").str(), "y");
  b.destroy();
  EXPECT_FALSE(b.exists());
  b.destroy();  // gone already: nothing happens
  EXPECT_FALSE(tk.var_exists("::pwned"));
  // A failed creation leaves no widget behind.
  EXPECT_THROW(root.create("ttk::button", "bad", {{"-nosuch", 1}}, [] {}), TclError);
  EXPECT_FALSE(tk.window_exists(".bad"));
}

TEST_F(WindowTest, EventFieldsArriveTyped) {
  Window f = root.create("frame", "f", {{"-width", 100}, {"-height", 50}});
  f.pack();
  // Showing the frame brings Configure events of its own. They are worked off here, before
  // anything is bound, so that only the generated one is counted later.
  tk.update();
  std::vector<Event> got;
  f.bind("<KeyPress>", [&](const Event& e) { got.push_back(e); });
  f.bind("<ButtonPress-1>", [&](const Event& e) { got.push_back(e); });
  f.bind("<Configure>", [&](const Event& e) { got.push_back(e); });
  f.bind("<MouseWheel>", [&](const Event& e) { got.push_back(e); });
  f.bind("<<Virtual>>", [&] { got.push_back(Event{.widget = "virtual"}); });
  // Tk sends key events to the window with the focus, so the frame must have it before the key
  // press is generated.
  tk.call("focus", "-force", ".f");
  tk.update();
  f.event_generate("<KeyPress>", {{"-keycode", kKeyA}, {"-keysym", "a"}, {"-when", "now"}});
  f.event_generate("<ButtonPress-1>", {{"-x", 7}, {"-y", 9}, {"-rootx", 17}, {"-rooty", 19}});
  f.event_generate("<Configure>", {{"-width", 33}, {"-height", 44}});
  f.event_generate("<MouseWheel>", {{"-delta", -240}});
  f.event_generate("<<Virtual>>");
  // An assertion, because the lines below index got by the order in which the events were
  // generated.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].keycode, kKeyA);
  EXPECT_EQ(got[0].keysym, "a");
  EXPECT_EQ(got[0].widget, ".f");
  EXPECT_EQ(got[1].x, 7);
  EXPECT_EQ(got[1].y, 9);
  EXPECT_EQ(got[1].root_x, 17);
  EXPECT_EQ(got[1].root_y, 19);
  EXPECT_EQ(got[1].keysym, "");  // not a key event
  EXPECT_EQ(got[2].width, 33);
  EXPECT_EQ(got[2].height, 44);
  EXPECT_EQ(got[3].delta, -240);
  EXPECT_EQ(got[4].widget, "virtual");
}

TEST_F(WindowTest, CanvasItemsAndTextTagsBindWithFields) {
  Window c = root.create("canvas", "c", {{"-width", 100}, {"-height", 100}});
  Window t = root.create("text", "t");
  c.pack();
  t.pack();
  // The fill matters: an unfilled rectangle is hit only at its outline, and the press at 5,5 falls
  // inside.
  const std::string item =
      c.call("create", "rectangle", 0, 0, 100, 100, "-fill", "red", "-tags", "box").str();
  // The tagged word is the first text in the widget, so the point 3,3 used below lies on it once
  // it is laid out.
  t.call("insert", "end", "link", "hot");
  tk.update();
  std::vector<std::string> got;
  c.tag_bind("box", "<ButtonPress-1>",
             [&](const Event& e) { got.push_back("canvas " + std::to_string(e.x)); });
  t.tag_bind("hot", "<ButtonPress-1>", [&](const Event& e) { got.push_back("text " + e.widget); });
  c.event_generate("<ButtonPress-1>", {{"-x", 5}, {"-y", 5}});
  t.event_generate("<Motion>", {{"-x", 3}, {"-y", 3}});  // text tags follow the pointer
  t.event_generate("<ButtonPress-1>", {{"-x", 3}, {"-y", 3}});
  EXPECT_EQ(got, (std::vector<std::string>{"canvas 5", "text .t"}));
  // Rebinding replaces, and the binding's commands go with the widget.
  c.tag_bind("box", "<ButtonPress-1>", [&] { got.push_back("again"); });
  // The script is read while the canvas still exists. Its first word is the command's name, which
  // is looked up after the widget is gone.
  const std::string script = c.call("bind", "box", "<ButtonPress-1>").str();
  c.event_generate("<ButtonPress-1>", {{"-x", 5}, {"-y", 5}});
  EXPECT_EQ(got.back(), "again");
  c.destroy();
  // Lets pending events and cleanup run before the command is looked up.
  test::settle(tk);
  EXPECT_FALSE(tk.command_exists(Obj(script).to_strings().at(0)));
  (void)item;
}

TEST_F(WindowTest, WindowManagerSettingsReadBack) {
  Window main = root;
  Window top = root.create("toplevel", "dialog");
  // Withdrawn first, so the dialog does not appear before its title, owner and place are set.
  top.wm_withdraw();
  top.wm_title("Pelmora [set ::pwned 1]");
  top.wm_transient(main);
  top.wm_resizable(false, false);
  top.wm_geometry("+40+30");
  int closes = 0;
  top.wm_protocol("WM_DELETE_WINDOW", [&] { ++closes; });
  EXPECT_EQ(tk.call("wm", "title", ".dialog").str(), "Pelmora [set ::pwned 1]");
  EXPECT_EQ(tk.call("wm", "transient", ".dialog").str(), ".");
  EXPECT_EQ(tk.call("wm", "resizable", ".dialog").str(), "0 0");
  // Tk hands back the handler that was registered, and calling it stands in for the user closing
  // the window. Since it is called as one word, the handler has to be a bare command name.
  tk.call(tk.call("wm", "protocol", ".dialog", "WM_DELETE_WINDOW").str());
  EXPECT_EQ(closes, 1);
  // X11's Tk keeps -alpha only for a window whose wrapper exists (made at
  // idle time); -topmost reads back what a window manager made of it.
  tk.update_idletasks();
  top.wm_deiconify();
  top.wm_attribute("-topmost", Obj::boolean(true));
  // Fully transparent is still mapped, so the wait below can succeed with nothing to see on
  // screen.
  top.wm_attribute("-alpha", 0.0);
  EXPECT_DOUBLE_EQ(top.wm_attribute("-alpha").to_double(), 0.0);
  // Mapping takes a round trip through the window system, so it is waited for. It is an assertion
  // because Tk refuses a grab on a window that is not viewable.
  ASSERT_TRUE(test::wait_until(tk, [&] { return top.mapped(); }));
  EXPECT_GT(top.reqwidth(), 0);
  Window tip = root.create("toplevel", "tip");
  tip.wm_overrideredirect(true);
  EXPECT_TRUE(tk.call("wm", "overrideredirect", ".tip").to_bool());
  Photo icon = Photo::from_png(tk, png());
  top.wm_iconphoto(icon.name());
  top.grab_set();
  EXPECT_EQ(tk.call("grab", "current").str(), ".dialog");
  top.grab_release();
  EXPECT_EQ(tk.call("grab", "current").str(), "");
  EXPECT_FALSE(tk.var_exists("::pwned"));
}

TEST_F(WindowTest, WaitWindowRunsTheLoopUntilTheWindowGoes) {
  Window top = root.create("toplevel", "modal");
  int ticks = 0;
  // A std::function, because the lambda must name itself to run again. Ticks 1 and 2 reschedule
  // it; tick 3 destroys the window and schedules nothing, so no timer is left to reach these
  // locals after the test.
  std::function<void()> tick = [&] {
    if (++ticks == 3)
      top.destroy();
    else
      tk.after(std::chrono::milliseconds(1), tick);
  };
  // The first timer must be queued before the wait: wait_window does not return until the window
  // is gone, and only the ticks destroy it.
  tk.after(std::chrono::milliseconds(1), tick);
  tk.wait_window(".modal");
  EXPECT_EQ(ticks, 3);
  tk.wait_window(".modal");  // gone: returns at once
}

TEST_F(WindowTest, PhotoGoesWithItsOwner) {
  const std::vector<std::uint8_t> bytes = png();
  const auto before = images();
  std::string name;
  {
    // Ownership passes from p to moved, p turns false, and the image keeps its name. The end of
    // the block then deletes it once, through moved, which the comparison with the earlier list
    // confirms.
    Photo p = Photo::from_png(tk, bytes);
    name = p.name();
    EXPECT_EQ(tk.call("image", "width", name).to_int(), 2);
    Photo moved = std::move(p);
    EXPECT_FALSE(p);
    EXPECT_EQ(moved.name(), name);
  }
  EXPECT_EQ(images(), before);
  // Bytes that are not a PNG create nothing.
  const std::vector<std::uint8_t> broken(bytes.begin(), bytes.begin() + 40);
  // The 40 bytes get past the signature and the header: 8 + 25 = 33, then 7 bytes of the next
  // chunk. The failure thus comes after reading has begun, when a half-made image could be left
  // behind.
  EXPECT_THROW(Photo::from_png(tk, broken), TclError);
  EXPECT_THROW(Photo::from_png(tk, {}), TclError);
  EXPECT_EQ(images(), before);
}

TEST_F(WindowTest, TextWidthsAreMeasuredOnceAndLiterally) {
  tk.call("font", "create", "Probe", "-family", "DejaVu Sans", "-size", 10);
  TextMeasure m(tk, "Probe");
  const int w = m.width("Скачать");
  EXPECT_GT(w, 0);
  // The repeat must give the same width without a second entry, so the cache still holds one text.
  EXPECT_EQ(m.width("Скачать"), w);
  EXPECT_EQ(m.cached(), 1u);
  EXPECT_EQ(m.width(""), 0);
  for (const auto& [name, text] : test::kHostileTexts) {
    SCOPED_TRACE(name);
    // Tk's own measurement in the same font is the reference; a text that was substituted or cut
    // on its way would differ in width.
    EXPECT_EQ(m.width(text), tk.call("font", "measure", "Probe", "-displayof", ".", text).to_int());
  }
  EXPECT_FALSE(tk.var_exists("::pwned"));
  // 2000 different texts, "0" to "1999", must not push the cache beyond its limit.
  for (int i = 0; i < 2000; ++i) m.width(std::to_string(i));
  EXPECT_LE(m.cached(), TextMeasure::kCapacity);
}

}  // namespace
}  // namespace pelmora::tk
