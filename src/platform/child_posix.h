// A child process in a process group of its own (POSIX only).
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/unique_fd_posix.h"

namespace pelmora::platform {

struct SpawnOptions {
  bool stdin_pipe = false;   // a pipe to write into; otherwise /dev/null
  bool merge_stderr = true;  // standard error into the standard output pipe; otherwise a pipe of its own
};

// A started child. It leads a new process group, so that kill_tree reaches
// every process it started that stayed in that group (yt-dlp's ffmpeg, for
// one). Every descriptor besides its three standard streams is closed in it.
//
// The child is waited for without being reaped first, and reaped under the
// same lock that kill_tree takes: a signal therefore never reaches a process
// id that the system may already have given to someone else.
//
// Every child ends with the program (platform/children.h): each one that is
// still alive then has its tree killed, and one started after that is
// killed at once. (A crash skips this, as it skips everything.)
//
// Thread safety: kill_tree may be called from any thread at any time; wait
// is called by one thread (the owner). The pipe ends belong to the owner.
class Child {
 public:
  // Starts argv (argv[0] is a path or a bare name looked up on PATH). On
  // failure returns nullptr and sets `error` to the errno value.
  static std::unique_ptr<Child> spawn(const std::vector<std::string>& argv, const SpawnOptions& options,
                                      int& error);

  // Kills and reaps a child that was never waited for.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  UniqueFd& in() { return in_; }    // valid with stdin_pipe
  UniqueFd& out() { return out_; }  // standard output (and error when merged)
  UniqueFd& err() { return err_; }  // valid without merge_stderr

  // Blocks until the child has exited, reaps it and returns its exit status,
  // or 128 + the signal number for a child ended by a signal. Call once.
  int wait();

  // Sends SIGKILL to the child's whole process group unless the child has
  // already been reaped. Harmless when repeated.
  void kill_tree();

 private:
  Child() = default;

  pid_t pid_ = -1;
  UniqueFd in_, out_, err_;
  std::mutex mutex_;
  bool reaped_ = false;  // guarded by mutex_
  int status_ = 0;
};

}  // namespace pelmora::platform
