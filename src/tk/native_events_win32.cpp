/*
 * Here a watch only stores its arguments: nothing is registered with Tcl and dispatch does
 * nothing.
 */
#include "tk/native_events.h"

namespace pelmora::tk {

FileWatch::FileWatch(Interp& interp, int fd, std::function<void()> fn)
    : interp_(interp), fd_(fd), fn_(std::move(fn)) {}

FileWatch::~FileWatch() = default;

void FileWatch::stop() { watching_ = false; }

void FileWatch::dispatch(void*, int) {}

}  // namespace pelmora::tk
