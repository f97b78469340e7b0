#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "platform/clipboard_watch.h"

namespace pelmora::platform {

struct ClipboardWatch::State {
  Display* display = nullptr;
  Changed changed;
  int event_base = 0;
  Atom clipboard = None;
  bool active = false;
};

ClipboardWatch::ClipboardWatch(void* display, Changed changed) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.display = static_cast<Display*>(display);
  s.changed = std::move(changed);
  int error_base = 0;
  if (!s.display || !XFixesQueryExtension(s.display, &s.event_base, &error_base)) return;
  s.clipboard = XInternAtom(s.display, "CLIPBOARD", False);
  XFixesSelectSelectionInput(s.display, DefaultRootWindow(s.display), s.clipboard,
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XFlush(s.display);
  s.active = true;
}

ClipboardWatch::~ClipboardWatch() {
  State& s = *state_;
  if (!s.active) return;
  XFixesSelectSelectionInput(s.display, DefaultRootWindow(s.display), s.clipboard, 0);
  XFlush(s.display);
}

bool ClipboardWatch::active() const { return state_->active; }

bool ClipboardWatch::handle_event(const void* event) {
  const State& s = *state_;
  const auto* x = static_cast<const XEvent*>(event);
  if (!s.active || x->type != s.event_base + XFixesSelectionNotify) return false;
  const auto* notify = reinterpret_cast<const XFixesSelectionNotifyEvent*>(x);
  if (notify->selection != s.clipboard) return false;
  // Only a new owner brings new content; an owner that went leaves nothing.
  if (notify->subtype == XFixesSetSelectionOwnerNotify && notify->owner != None && s.changed)
    s.changed(std::nullopt);
  return true;
}

}  // namespace pelmora::platform
