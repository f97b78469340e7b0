// Word of every change of the system clipboard, without polling.
//
// X11: the XFixes extension's selection-owner events for CLIPBOARD
// (XFixesSelectSelectionInput on the root window) of the toolkit's display,
// asked for on a connection of the watch's own: Tk 8.6 drops extension
// events on the way to its handlers. The owner watches the connection's
// descriptor (wait_fd) and calls process() when it can be read. Windows: a
// message-only window of the watch's own, registered with
// AddClipboardFormatListener; the thread's message loop brings
// WM_CLIPBOARDUPDATE to it, and there is no descriptor.
//
// The callback only learns that the clipboard changed, never its content:
// reading stays with the clipboard reader. It may run inside the toolkit's
// event dispatch, so it should defer any real work.
//
// Thread safety: the thread that owns the display (the user-interface
// thread); the callback runs on it.
#pragma once

#include <functional>
#include <memory>

namespace pelmora::platform {

class ClipboardWatch {
 public:
  // `own`: whether this program put the new content there: on Windows the
  // clipboard's owner window belongs to this process; on X11 the selection's
  // new owner window was made on the toolkit's connection (its id lies in
  // the connection's resource range), where Tk keeps its clipboard.
  using Changed = std::function<void(bool own)>;

  // X11: `display` is the toolkit's Display*, whose display (server and
  // screen) is watched. Windows: unused.
  ClipboardWatch(void* display, Changed changed);
  ~ClipboardWatch();
  ClipboardWatch(const ClipboardWatch&) = delete;
  ClipboardWatch& operator=(const ClipboardWatch&) = delete;

  // False when the system offers no such word (an X server without XFixes,
  // a listener that could not be registered); the watch then stays silent.
  bool active() const;

  // X11: the connection's descriptor, -1 when not active; process() takes
  // what arrived and calls the callback once for any number of changes.
  // Windows: -1, and process() does nothing.
  int wait_fd() const;
  void process();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pelmora::platform
