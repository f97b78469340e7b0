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
  // The resource range of the toolkit's connection: the ids of every window
  // it makes.
  XID toolkit_base = 0, toolkit_mask = 0;

  ~State() {
    if (display) XCloseDisplay(display);
  }
};

ClipboardWatch::ClipboardWatch(void* toolkit_display, Changed changed) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.changed = std::move(changed);
  if (!toolkit_display) return;
  const auto* toolkit = static_cast<_XPrivDisplay>(toolkit_display);
  s.toolkit_base = toolkit->private3;  // resource_base
  s.toolkit_mask = toolkit->private4;  // resource_mask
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
  // The last new owner of what arrived: the clipboard holds its content.
  Window owner = None;
  while (XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    if (event.type != s.event_base + XFixesSelectionNotify) continue;
    // An owner that went leaves nothing to offer.
    if (const Window w = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).owner; w != None)
      owner = w;
  }
  if (owner != None && s.changed) s.changed((owner & ~s.toolkit_mask) == s.toolkit_base);
}

}  // namespace pelmora::platform
