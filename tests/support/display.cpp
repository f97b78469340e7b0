/*
 * Runs Xvfb as a child process and learns its display number through a pipe. The constructor
 * blocks until a line or the stream ends, and changes DISPLAY only after that, so a failed start
 * leaves the environment alone. The destructor restores the variable, then stops the server.
 */
#include "support/display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "support/support.h"

extern char** environ;

namespace pelmora::test {

PrivateDisplay::PrivateDisplay() {
  const std::string xvfb = require_tool("Xvfb").string();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Xvfb writes its display number to this descriptor once it accepts clients.
  const int child_fd = fds[1] == 9 ? 10 : 9;
  std::vector<std::string> argv = {
      xvfb,        "-displayfd", std::to_string(child_fd), "-screen", "0", "1280x800x24", "-dpi", "96",
      "-nolisten", "tcp"};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Duplicating onto a different number gives the child a copy without close-on-exec, hence 10
  // when the write end is already 9.
  posix_spawn_file_actions_adddup2(&actions, fds[1], child_fd);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept its write end, the read below would never see the stream end after Xvfb
  // died.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start Xvfb");
  }
  pid_ = pid;
  std::string number;
  char c;
  for (;;) {
    ssize_t n = read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  name_ = ":" + number;
  if (const char* old = std::getenv("DISPLAY")) previous_ = old;
  setenv("DISPLAY", name_.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
  // No saved value means DISPLAY was unset before, which differs from set but empty.
  if (previous_)
    setenv("DISPLAY", previous_->c_str(), 1);
  else
    unsetenv("DISPLAY");
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace pelmora::test
