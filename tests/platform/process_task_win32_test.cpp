// The Windows process runner against real child processes: the C runtime's
// quoting as a child sees it, the start failure text, and stopping a tree.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "platform/process_task.h"
#include "platform/run_capture.h"
#include "support/support.h"

namespace pelmora::platform {
namespace {

using namespace std::chrono_literals;

std::string helper() { return (test::build_dir() / "tests" / "process_helper.exe").string(); }

TEST(ProcessWin32, TheChildGetsBackEveryArgumentAsItWas) {
  const std::vector<std::string> args = {
      "plain", "",        "two words", "tab\there",   "quote\"inside",        "\"quoted\"",    "back\\slash",
      "end\\", "end\\\\", "sp ace\\",  "\\\\\"mixed", "C:\\Program Files\\x", "Кириллица и ё", "a\\\\b c",
  };
  std::vector<std::string> command = {helper(), "args"};
  command.insert(command.end(), args.begin(), args.end());
  auto r = run_capture(command, 60s);
  ASSERT_TRUE(r);
  std::string expected;
  for (const auto& a : args) expected += "[" + a + "]\r\n";
  EXPECT_EQ(r->out, expected);
  EXPECT_EQ(r->exit_code, 0);
}

// Collects what a task reports and lets the test wait for a given line.
struct Report {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  std::optional<std::int64_t> exit;

  std::shared_ptr<ProcessTask> task(std::vector<std::string> command) {
    return ProcessTask::create(
        std::move(command),
        [this](const std::string& line) {
          std::lock_guard lock(mutex);
          lines.push_back(line);
          changed.notify_all();
        },
        [this](std::int64_t code) {
          std::lock_guard lock(mutex);
          exit = code;
          changed.notify_all();
        });
  }
  bool wait_for_line(const std::string& line) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s,
                            [&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); });
  }
};

TEST(ProcessWin32, AProgramThatCannotStartGivesWinError2) {
  test::TempDir dir;
  const std::string program = (dir / "missing.exe").string();
  Report report;
  auto task = report.task({program, "x"});
  task->start();
  task->wait(60s);
  ASSERT_TRUE(report.exit);
  EXPECT_EQ(*report.exit, START_FAILED);
  ASSERT_EQ(report.lines.size(), 1u);
  const std::string prefix = "ERROR: не удалось запустить " + program + ": [WinError 2] ";
  const std::string& line = report.lines[0];
  ASSERT_TRUE(line.starts_with(prefix)) << line;
  // The system's own text follows, without its final point.
  EXPECT_GT(line.size(), prefix.size()) << line;
  EXPECT_NE(line.back(), '.') << line;
  EXPECT_NE(line.back(), ' ') << line;
}

TEST(ProcessWin32, StopEndsTheChildAndItsChildren) {
  test::TempDir dir;
  Report report;
  auto task = report.task({helper(), "tree", (dir / "pid").string()});
  task->start();
  ASSERT_TRUE(report.wait_for_line("started"));
  const DWORD grandchild = static_cast<DWORD>(std::stoul(test::read_file(dir / "pid")));
  HANDLE grandchild_handle = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, grandchild);
  ASSERT_TRUE(grandchild_handle);

  task->stop();
  task->wait(60s);
  {
    std::lock_guard lock(report.mutex);
    ASSERT_TRUE(report.exit) << "the child outlived stop()";
  }
  EXPECT_TRUE(task->stopped());

  if (test::running_under_wine()) {
    // Wine's taskkill refuses /T, so the runner ends only the child itself
    // (its fallback); the grandchild is not looked at (the test ends it).
    TerminateProcess(grandchild_handle, 1);
    CloseHandle(grandchild_handle);
    GTEST_SKIP() << "under Wine only the direct child is checked: Wine's taskkill rejects /T";
  }
  EXPECT_EQ(WaitForSingleObject(grandchild_handle, 10000), WAIT_OBJECT_0) << "the grandchild outlived stop()";
  TerminateProcess(grandchild_handle, 1);
  CloseHandle(grandchild_handle);
}

}  // namespace
}  // namespace pelmora::platform
