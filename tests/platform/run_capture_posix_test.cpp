/*
 * Runs small shell commands through `run_capture` and checks the captured output, the exit status
 * and the time limit. A result that exists means the child was started, even if it failed or was
 * killed; an empty one means it never ran.
 */
#include "platform/run_capture.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "support/support.h"

namespace pelmora::platform {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::write_file;

TEST(RunCapture, SeparatesOutputAndErrorAndKeepsTheExitStatus) {
  auto r = run_capture({"/bin/sh", "-c", "printf 'out\\n'; printf 'err' >&2; exit 3"}, 10s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "out\n");
  EXPECT_EQ(r->err, "err");
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_FALSE(r->timed_out);
}

TEST(RunCapture, FeedsInputLargerThanAPipeBuffer) {
  // 1 MiB exceeds the usual 64 KiB Linux pipe, and `cat` writes while it reads. Sending all the
  // input before reading any output would block both sides.
  std::string input(1 << 20, 'x');
  input += "end";
  auto r = run_capture({"cat"}, 20s, input);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, input);
}

TEST(RunCapture, SurvivesAChildThatDoesNotReadItsInput) {
  // The shell closes its input first, so writing to it can raise SIGPIPE, whose default action
  // would end the test process.
  auto r = run_capture({"/bin/sh", "-c", "exec 0<&-; echo done"}, 10s, std::string(1 << 20, 'x'));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "done\n");
}

TEST(RunCapture, StandardInputIsTheNullDeviceWithoutInput) {
  auto r = run_capture({"/bin/sh", "-c", "cat; echo eof"}, 10s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "eof\n");
}

TEST(RunCapture, KillsTheWholeTreeWhenTheLimitPasses) {
  TempDir dir;
  // The grandchild writes its pid, then both sleep far beyond the limit.
  auto script = dir / "hang.sh";
  // The background `sleep` inherits the output pipe, so killing only the shell would leave that
  // pipe open.
  write_file(script, "#!/bin/sh\nsleep 300 &\necho $! > \"$1\"\necho started\nsleep 300\n", true);
  auto r = run_capture({script.string(), (dir / "pid").string()}, 500ms);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(r->out, "started\n");
  EXPECT_EQ(r->exit_code, 128 + SIGKILL);
  pid_t grandchild = std::stoi(test::read_file(dir / "pid"));
  // The grandchild was reparented; a zombie that nobody has reaped yet counts as gone.
  auto is_gone = [&] {
    std::string stat = test::read_file("/proc/" + std::to_string(grandchild) + "/stat");
    auto close = stat.rfind(')');
    // The state letter follows `) `, hence `close + 2`: `12 (sleep) Z 1` yields `Z`.
    return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
  };
  bool gone = false;
  // Polls for about two seconds, since SIGKILL takes effect asynchronously.
  for (int i = 0; i < 100 && !(gone = is_gone()); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(gone) << "grandchild " << grandchild << " outlived the limit";
}

TEST(RunCapture, AProgramThatDoesNotExistGivesNothing) {
  TempDir dir;
  EXPECT_FALSE(run_capture({(dir / "missing").string()}, 1s));
  EXPECT_FALSE(run_capture({}, 1s));
}

}  // namespace
}  // namespace pelmora::platform
