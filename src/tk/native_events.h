// Ways for operating-system services to meet Tk's event loop: Tk's display
// connection, and a file descriptor that becomes readable, whose callable
// runs on the interpreter's thread, from the event loop; a fault raised by
// it goes to the interpreter's fault hook.
#pragma once

#include <functional>

#include "tk/interp.h"

namespace pelmora::tk {

// Tk's display connection (X11's Display*); null on Windows.
void* native_display(Interp& interp);

// Calls `fn` whenever `fd` can be read (POSIX: Tcl_CreateFileHandler). The
// descriptor stays the caller's. Windows has no such descriptors: there the
// watch does nothing.
class FileWatch {
 public:
  FileWatch(Interp& interp, int fd, std::function<void()> fn);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;
  int fd() const { return fd_; }
  bool watching() const { return watching_; }
  // Stops watching now; the callable may call it (it is destroyed only with
  // the watch). Call it before the descriptor's number can be reused.
  void stop();

 private:
  static void dispatch(void* self, int mask);
  Interp& interp_;
  int fd_;
  bool watching_ = true;
  std::function<void()> fn_;
};

}  // namespace pelmora::tk
