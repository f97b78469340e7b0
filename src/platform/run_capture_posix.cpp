/*
 * Runs a child and serves its pipes from one thread: a poll loop feeds the input and gathers both
 * outputs as each pipe becomes ready, so a child blocked on one full pipe cannot stall the others.
 * A pipe's descriptor is closed at its end or on error, and the loop runs until none is left or
 * the deadline passes. The exit code is collected last, after the loop.
 */
#include "platform/run_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

#include "platform/child_posix.h"

namespace pelmora::platform {
namespace {

// Blocks SIGPIPE in the calling thread while it writes into a child that may
// have gone, and discards a SIGPIPE raised meanwhile, so the write fails with
// EPIPE instead of ending the program.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  // Drains pending signals while they are still blocked: restoring the old mask first would
  // deliver them.
  ~SigpipeBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec zero{0, 0};
    while (sigtimedwait(&set, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_;
};

}  // namespace

std::optional<CaptureResult> run_capture(const std::vector<std::string>& command,
                                         std::chrono::milliseconds limit,
                                         const std::optional<std::string>& input) {
  // Declared before child, so it is destroyed after it and covers its whole life.
  SigpipeBlock sigpipe_block;
  int error = 0;
  auto child = Child::spawn(command, {.stdin_pipe = input.has_value(), .merge_stderr = false}, error);
  if (!child) return std::nullopt;

  CaptureResult result;
  size_t written = 0;
  if (input && input->empty()) child->in().reset();
  for (UniqueFd* fd : {&child->in(), &child->out(), &child->err()})
    if (*fd) fcntl(fd->get(), F_SETFL, fcntl(fd->get(), F_GETFL) | O_NONBLOCK);

  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (child->in() || child->out() || child->err()) {
    // Whole milliseconds, rounded toward zero: 0.6 ms left counts as passed, and a limit of 0
    // times out at once.
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      child->kill_tree();
      break;
    }
    pollfd fds[3];
    UniqueFd* owners[3];
    nfds_t n = 0;
    if (child->in()) fds[n] = {child->in().get(), POLLOUT, 0}, owners[n++] = &child->in();
    if (child->out()) fds[n] = {child->out().get(), POLLIN, 0}, owners[n++] = &child->out();
    if (child->err()) fds[n] = {child->err().get(), POLLIN, 0}, owners[n++] = &child->err();
    // Waits at most a second a turn, which also keeps the value within int: 2500 ms left gives
    // about 1000, 1000 and 500.
    int ready = poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; ready > 0 && i < n; ++i) {
      if (!fds[i].revents) continue;
      UniqueFd& fd = *owners[i];
      if (&fd == &child->in()) {
        ssize_t w = ::write(fd.get(), input->data() + written, input->size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // EPIPE lands here when the child has closed its input: the rest is dropped without
        // failing the run.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input->size()) fd.reset();
        continue;
      }
      char buf[65536];
      ssize_t r = ::read(fd.get(), buf, sizeof buf);
      if (r > 0)
        (&fd == &child->out() ? result.out : result.err).append(buf, static_cast<size_t>(r));
      else if (r == 0 || (errno != EAGAIN && errno != EINTR))
        fd.reset();
    }
  }
  result.exit_code = child->wait();
  return result;
}

}  // namespace pelmora::platform
