// The CLIPBOARD selection read through Tk, with xclip as the other client.
#include "tk/clipboard_x11.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/clipboard.h"
#include "platform/child_posix.h"
#include "platform/run_capture.h"
#include "support/display.h"
#include "support/support.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Kind = platform::ClipboardRead::Kind;

// Whether anyone owns CLIPBOARD, asked through a separate xclip.
bool selection_owned() {
  auto r = platform::run_capture(
      {test::require_tool("xclip").string(), "-o", "-selection", "clipboard", "-t", "TARGETS"}, 10s);
  return r && r->exit_code == 0;
}

void wait_for_ownership(bool owned) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (selection_owned() != owned) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "CLIPBOARD ownership did not change";
    std::this_thread::sleep_for(50ms);
  }
}

// xclip serving `data` as CLIPBOARD in the form `type` until killed when
// this object goes.
class XclipOwner {
 public:
  XclipOwner(const std::string& data, const std::string& type = "UTF8_STRING") {
    test::write_file(dir_ / "data", data);
    int error = 0;
    child_ = platform::Child::spawn({test::require_tool("xclip").string(), "-quiet", "-selection",
                                     "clipboard", "-t", type, "-i", (dir_ / "data").string()},
                                    {}, error);
    if (!child_) throw std::runtime_error("cannot start xclip");
    wait_for_ownership(true);
  }
  ~XclipOwner() {
    child_->kill_tree();
    child_->wait();
    wait_for_ownership(false);
  }
  XclipOwner(const XclipOwner&) = delete;
  XclipOwner& operator=(const XclipOwner&) = delete;

  // Keeps it owning the selection but unable to answer.
  void freeze() { ::kill(child_->pid(), SIGSTOP); }

 private:
  test::TempDir dir_;
  std::unique_ptr<platform::Child> child_;
};

class X11Clipboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // CLIPBOARD is one per display: on the common display a test running
    // beside this one could own it at any moment.
    display_ = new test::PrivateDisplay;
    interp_ = new tk::Interp;
    interp_->call("wm", "withdraw", ".");
  }
  static void TearDownTestSuite() {
    delete interp_;
    interp_ = nullptr;
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    wait_for_ownership(false);
    settle();
  }
  void TearDown() override {
    // Gives up the selection should a test have made this program its owner.
    interp_->call("selection", "clear", "-selection", "CLIPBOARD");
    settle();
  }

  // Lets Tk see what the X server told it meanwhile (that another client
  // took the selection, above all), as the running program's event loop
  // would have long before the user pastes.
  static void settle() { interp_->update(); }

  static platform::ClipboardRead read_once() { return tk::read_x11_clipboard_once(*interp_); }

  static std::string read_text() {
    return read_clipboard_text([] { return tk::read_x11_clipboard_once(*interp_); });
  }

  static std::string error_of_read() {
    try {
      read_text();
    } catch (const ClipboardError& e) {
      return e.what();
    }
    return "(no error)";
  }

  static inline test::PrivateDisplay* display_ = nullptr;
  static inline tk::Interp* interp_ = nullptr;
};

TEST_F(X11Clipboard, ReadsTextSetByAnotherClient) {
  const std::string text = "Смотри https://example.com/видео «ещё» 🎬";
  XclipOwner owner(text);
  settle();
  auto raw = read_once();
  EXPECT_EQ(raw.kind, Kind::text);
  EXPECT_EQ(raw.text, text);
  EXPECT_EQ(read_text(), text);
}

TEST_F(X11Clipboard, TextWithCrLfAndANulArrivesCutAndWithLfLineEnds) {
  XclipOwner owner("первая\r\nвторая\rтретья\0хвост\r\n"s);
  settle();
  EXPECT_EQ(read_text(), "первая\nвторая\nтретья");
}

TEST_F(X11Clipboard, BlankTextIsNoText) {
  XclipOwner owner(" \r\n\t ");
  settle();
  EXPECT_EQ(error_of_read(), CLIPBOARD_NO_TEXT_MESSAGE);
}

TEST_F(X11Clipboard, ASelectionThatNoClientOwnsIsNoText) {
  EXPECT_EQ(read_once().kind, Kind::no_text);
  EXPECT_EQ(error_of_read(), CLIPBOARD_NO_TEXT_MESSAGE);
}

TEST_F(X11Clipboard, ASelectionHoldingOnlyAnImageIsNoText) {
  test::TempDir dir;
  ASSERT_EQ(test::run({test::require_tool("ffmpeg").string(), "-v", "error", "-f", "lavfi", "-i",
                       "color=c=red:s=8x8", "-frames:v", "1", (dir / "red.png").string()}),
            0);
  // xclip answers any request with its image; only the list of forms shows
  // that there is no text.
  XclipOwner owner(test::read_file(dir / "red.png"), "image/png");
  settle();
  EXPECT_EQ(read_once().kind, Kind::no_text);
  EXPECT_EQ(error_of_read(), CLIPBOARD_NO_TEXT_MESSAGE);
}

TEST_F(X11Clipboard, AnOwnerOfferingOnlyLatin1StringIsRead) {
  XclipOwner owner("caf\xe9 https://example.com/a", "STRING");
  settle();
  EXPECT_EQ(read_text(), "café https://example.com/a");
}

TEST_F(X11Clipboard, TextThisProgramPutThereItselfIsRead) {
  interp_->call("clipboard", "clear");
  interp_->call("clipboard", "append", "--", "https://пример.рф/a\r\nb");
  EXPECT_EQ(read_text(), "https://пример.рф/a\nb");
}

TEST_F(X11Clipboard, AnOwnerThatDoesNotAnswerIsReportedBusyWithoutRetries) {
  XclipOwner owner("never served");
  settle();
  owner.freeze();
  int calls = 0;
  std::string message;
  try {
    read_clipboard_text([&] {
      ++calls;
      return tk::read_x11_clipboard_once(*interp_);
    });
  } catch (const ClipboardError& e) {
    message = e.what();
  }
  EXPECT_EQ(message, CLIPBOARD_BUSY_MESSAGE);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace pelmora
