// The program's child processes as a whole.
#pragma once

namespace pelmora::platform {

// Ends every child process that the program started and that still runs,
// together with the processes each of them started, and ends at once any
// child started afterwards: so that no child outlives the program, not even
// one that a detached thread is still waiting for (the start-up
// "yt-dlp --version" has a minute). Called when the program ends; on POSIX it
// also runs by itself at exit() (Xlib's handlers, for one, end the program
// that way). On Windows the children that detached threads wait for live in
// job objects that end them when the program's handles close, and the
// downloads are stopped before the window goes, so there is nothing left to
// do. Any thread; repeating it is harmless.
void end_children() noexcept;

}  // namespace pelmora::platform
