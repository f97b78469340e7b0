// A child process on Windows, started without a console window.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wide_win32.h"

namespace pelmora::platform {

struct SpawnOptions {
  bool stdin_pipe = false;   // a pipe to write into; otherwise the null device
  bool merge_stderr = true;  // standard error into the standard output pipe; otherwise a pipe of its own
  bool job = false;          // start inside a job object of its own, so kill_tree needs no outside program
};

// A started child. Only its own standard handles are inherited (an explicit
// handle list), so a pipe of one child never leaks into another started at
// the same moment and keeps that one's reader from seeing the end of output.
// The process handle stays open as long as the object lives, so the process
// id that kill_tree names cannot be given to another process meanwhile.
//
// Thread safety: kill_tree and exited may be called from any thread at any
// time; wait is called by one thread (the owner). The pipe ends belong to the
// owner.
class Child {
 public:
  // Starts argv (argv[0] is the program; the command line is built by the
  // C runtime's quoting rules). On failure returns nullptr and sets `error` to
  // the system error code.
  static std::unique_ptr<Child> spawn(const std::vector<std::string>& argv, const SpawnOptions& options,
                                      DWORD& error);

  // Kills a child that is still running and waits for it.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  DWORD pid() const { return pid_; }
  UniqueHandle& in() { return in_; }
  UniqueHandle& out() { return out_; }
  UniqueHandle& err() { return err_; }

  // Blocks until the child has exited and returns its exit code.
  DWORD wait();
  bool exited() const;

  // Ends the child and all its descendants by force unless the child has
  // already exited: through its job object when it has one, otherwise with
  // "taskkill /PID {pid} /T /F", waiting until taskkill has ended; when that
  // fails, the child itself is terminated. Harmless when repeated.
  void kill_tree();

 private:
  Child() = default;

  DWORD pid_ = 0;
  UniqueHandle process_, job_;
  UniqueHandle in_, out_, err_;
};

// "[WinError {code}] {text}": the system's message for `code` without the
// trailing blanks, line breaks and points.
inline std::string winerror_text(DWORD code) {
  std::string text = system_message(code);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return "[WinError " + std::to_string(code) + "] " + text;
}

// Reads `h` until the writing side closes, handing every chunk to `sink`.
template <typename Sink>
void read_all(HANDLE h, Sink&& sink) {
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) break;  // ERROR_BROKEN_PIPE: every writer has gone
    if (n) sink(std::string_view(buf, n));
  }
}

}  // namespace pelmora::platform
