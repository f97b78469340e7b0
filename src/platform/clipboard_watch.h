// Word of every change of the system clipboard, without polling.
//
// X11: the XFixes extension's selection-owner events for CLIPBOARD
// (XFixesSelectSelectionInput on the root window), asked for on the
// toolkit's own display connection: the events arrive among the toolkit's,
// and its owner hands each X event to handle_event. Windows: a message-only
// window of the watch's own, registered with AddClipboardFormatListener; the
// thread's message loop brings WM_CLIPBOARDUPDATE to it.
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
#include <optional>

namespace pelmora::platform {

class ClipboardWatch {
 public:
  // `own`: whether this process put the new content there, when the system
  // tells (Windows: the clipboard's owner window belongs to this process);
  // absent when only the toolkit knows (X11).
  using Changed = std::function<void(std::optional<bool> own)>;

  // X11: `display` is the toolkit's Display*. Windows: unused.
  ClipboardWatch(void* display, Changed changed);
  ~ClipboardWatch();
  ClipboardWatch(const ClipboardWatch&) = delete;
  ClipboardWatch& operator=(const ClipboardWatch&) = delete;

  // False when the system offers no such word (an X server without XFixes,
  // a listener that could not be registered); the watch then stays silent.
  bool active() const;

  // X11: takes an XEvent of the display; true when it was the watch's own
  // (the callback has run). Windows: always false.
  bool handle_event(const void* event);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pelmora::platform
