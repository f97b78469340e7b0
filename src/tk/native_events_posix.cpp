/*
 * Calls a function from Tcl's event loop while a file descriptor is readable, until the watch is
 * stopped or destroyed.
 */
#include <tcl.h>

#include <exception>

#include "tk/native_events.h"

namespace pelmora::tk {

FileWatch::FileWatch(Interp& interp, int fd, std::function<void()> fn)
    : interp_(interp), fd_(fd), fn_(std::move(fn)) {
  Tcl_CreateFileHandler(fd_, TCL_READABLE, &FileWatch::dispatch, this);
}

FileWatch::~FileWatch() { stop(); }

void FileWatch::stop() {
  if (watching_) Tcl_DeleteFileHandler(fd_);
  watching_ = false;
}

void FileWatch::dispatch(void* self, int) {
  auto* me = static_cast<FileWatch*>(self);
  // No exception may unwind through Tcl's C frames, so it is caught here and reported to the
  // interpreter.
  try {
    me->fn_();
  } catch (...) {
    me->interp_.report_fault(fault_of(std::current_exception()));
  }
}

}  // namespace pelmora::tk
