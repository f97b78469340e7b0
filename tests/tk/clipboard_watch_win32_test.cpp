// The clipboard watch under Windows, on the real clipboard: a copy made by
// another program is reported as someone else's, the toolkit's own copies
// (which is how the program copies) as its own.
#include "platform/clipboard_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "support/gui_wait.h"
#include "support/helper_process_win32.h"
#include "support/support.h"
#include "tk/interp.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;

std::string writer_program() { return (test::build_dir() / "tests" / "clipboard_writer.exe").string(); }

TEST(ClipboardWatchWin32, AnotherProgramsCopyIsNotOwnAndTheToolkitsIs) {
  tk::Interp tk;
  std::vector<bool> changes;
  platform::ClipboardWatch watch(nullptr, [&](bool own) { changes.push_back(own); });
  ASSERT_TRUE(watch.active());
  EXPECT_EQ(watch.wait_fd(), -1);
  test::settle(tk);

  // Another program copies `text`; the word of it is awaited while this
  // thread handles its messages, as the program's does: when the toolkit
  // owns the clipboard, the writer's EmptyClipboard and the system's own
  // clipboard readers send messages to the toolkit's window (its copies are
  // rendered on request) and would otherwise wait for them.
  auto another_copies = [&](const std::string& text) {
    changes.clear();
    test::HelperProcess writer({writer_program(), text});
    ASSERT_TRUE(test::wait_until(
        tk, [&] { return !changes.empty(); }, 10s))
        << "no word of the change";
    ASSERT_EQ(writer.read_line(), "put");
    EXPECT_FALSE(changes.front()) << "another program's copy was taken for the program's own";
    writer.close_input();
    EXPECT_EQ(writer.wait(), 0);
  };

  another_copies("https://example.com/watch?v=копия");
  if (HasFatalFailure()) return;

  changes.clear();
  tk.call("clipboard", "clear");
  tk.call("clipboard", "append", "--", "https://example.com/watch?v=своя");
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !changes.empty(); }, 10s))
      << "no word of the change";
  test::settle(tk);
  EXPECT_TRUE(std::all_of(changes.begin(), changes.end(), [](bool own) { return own; }))
      << "the toolkit's copy was taken for another program's";

  // And another program's copy after the program's own.
  another_copies("https://example.com/watch?v=снова");
}

}  // namespace
}  // namespace pelmora
