// The helper processes that tests start (a private Xvfb with openbox, the
// test HTTP server) end with the test that started them, also when it
// crashes and never runs a destructor.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/desktop.h"
#include "support/support.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;

// Whether a process is alive: it exists and is no zombie.
bool alive(pid_t pid) {
  const std::string stat = [&] {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    return text;
  }();
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The direct children of a process, as /proc lists them.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> result;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child; in >> child;) result.push_back(child);
  return result;
}

TEST(HelperProcesses, EndWithATestThatCrashes) {
  // The helpers that outlive the crashed test come to this process, which
  // reaps them, rather than to an init that may never do so.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t crashing = ::fork();
  ASSERT_GE(crashing, 0);
  if (crashing == 0) {
    // The crashing test: starts its helpers, says so, and aborts.
    ::close(fds[0]);
    test::PrivateDesktop desk(/*window_manager=*/true);
    test::LocalServer server;
    const char ready = '!';
    if (::write(fds[1], &ready, 1) != 1) std::_Exit(2);
    std::this_thread::sleep_for(100ms);  // lets the helpers settle in
    std::abort();
  }
  ::close(fds[1]);
  char ready = 0;
  const bool started = ::read(fds[0], &ready, 1) == 1;
  ::close(fds[0]);
  // The helpers, while the test still runs.
  std::vector<pid_t> helpers = children_of(crashing);
  int status = 0;
  ASSERT_EQ(::waitpid(crashing, &status, 0), crashing);
  ASSERT_TRUE(started) << "the helpers did not start";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  EXPECT_EQ(helpers.size(), 3u) << "Xvfb, openbox and the HTTP server";
  for (pid_t helper : helpers) {
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
      gone = !alive(helper);
      if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << "helper " << helper << " outlived the crashed test";
    if (!gone) ::kill(helper, SIGKILL);  // one failure stays one
    ::waitpid(helper, nullptr, 0);
  }
}

}  // namespace
}  // namespace pelmora
