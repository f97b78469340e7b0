// Ways for operating-system services to report through Tk's own event loop:
// the X events of Tk's display connection, and a file descriptor that becomes
// readable. Both run their callable on the interpreter's thread, from the
// event loop; a fault raised by it goes to the interpreter's fault hook.
#pragma once

#include <functional>

#include "tk/interp.h"

// Xlib's event record (Tk brings its own on Windows); <X11/Xlib.h> stays out
// of headers.
union _XEvent;

namespace pelmora::tk {

// Tk's display connection (X11's Display*); null on Windows.
void* native_display(Interp& interp);

// Sees every X event Tk reads, before Tk handles it (Tk_CreateGenericHandler).
// `fn` returns true for an event it took: Tk then ignores it.
class GenericEvents {
 public:
  GenericEvents(Interp& interp, std::function<bool(const void* event)> fn);
  ~GenericEvents();
  GenericEvents(const GenericEvents&) = delete;
  GenericEvents& operator=(const GenericEvents&) = delete;

 private:
  static int dispatch(void* self, _XEvent* event);
  Interp& interp_;
  std::function<bool(const void*)> fn_;
};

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

 private:
  static void dispatch(void* self, int mask);
  Interp& interp_;
  int fd_;
  std::function<void()> fn_;
};

}  // namespace pelmora::tk
