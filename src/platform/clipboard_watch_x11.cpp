#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "platform/clipboard_watch.h"

namespace pelmora::platform {

struct ClipboardWatch::State {
  // The watch's own connection to the toolkit's display.
  Display* display = nullptr;
  Changed changed;
  int event_base = 0;
  bool active = false;

  ~State() {
    if (display) XCloseDisplay(display);
  }
};

ClipboardWatch::ClipboardWatch(void* toolkit_display, Changed changed) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.changed = std::move(changed);
  if (!toolkit_display) return;
  s.display = XOpenDisplay(DisplayString(static_cast<Display*>(toolkit_display)));
  int error_base = 0;
  if (!s.display || !XFixesQueryExtension(s.display, &s.event_base, &error_base)) return;
  // The server takes the extension's requests only from a client that told
  // it the version it speaks; selection events came with version 1.
  int major = 0, minor = 0;
  if (!XFixesQueryVersion(s.display, &major, &minor) || major < 1) return;
  XFixesSelectSelectionInput(s.display, DefaultRootWindow(s.display),
                             XInternAtom(s.display, "CLIPBOARD", False), XFixesSetSelectionOwnerNotifyMask);
  XFlush(s.display);
  s.active = true;
}

ClipboardWatch::~ClipboardWatch() = default;

bool ClipboardWatch::active() const { return state_->active; }

int ClipboardWatch::wait_fd() const { return state_->active ? ConnectionNumber(state_->display) : -1; }

void ClipboardWatch::process() {
  State& s = *state_;
  if (!s.active) return;
  bool changed = false;
  while (XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    if (event.type != s.event_base + XFixesSelectionNotify) continue;
    // Only a new owner brings new content; an owner that went leaves nothing.
    changed = changed || reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).owner != None;
  }
  if (changed && s.changed) s.changed(std::nullopt);
}

}  // namespace pelmora::platform
