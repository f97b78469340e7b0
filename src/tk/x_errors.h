// X protocol errors that nothing else handles.
//
// Xlib's answer to an error that no handler takes is to print it and call
// exit(): the program would end without a word in its window or its crash
// log, and the download queue would be lost. An error does not mean that the
// connection is broken (a window too tall for the server, say, is refused
// with BadAlloc, and everything else goes on), so the program goes on too and
// the error is reported like a fault in a callback.
//
// Tk keeps its own handler for the errors it expects (requests about windows
// that may be gone) and passes on what it does not handle to the handler it
// found in place when it first needed one. Installed before Tk opens a
// display, the handler here is that one. It notes the error and, once the
// event being handled is done (Tcl's idle time), hands the fault ("XError",
// the error and the request it refused) to the fault hook of the interpreter
// whose display it came from. Errors that arrive together (one redraw of one
// window may bring several) make one fault; an error of a kind already
// reported to that interpreter (the same error code and request) is not
// reported again, since the same cause repeats it at every redraw.
//
// On Windows Tk has no X server to refuse anything; there these do nothing.
//
// Thread safety: the interpreters' thread; the handler itself may be called
// by Xlib on any thread and only queues.
#pragma once

namespace pelmora::tk {

class Interp;

// Installs the handler, once per process. Before the first Tk_Init.
void install_x_error_handler();
// Errors of the interpreter's display go to its fault hook, from now until
// forget_x_errors. The interpreter's main window exists.
void watch_x_errors(Interp& interp);
void forget_x_errors(Interp& interp);

}  // namespace pelmora::tk
