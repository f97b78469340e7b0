#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

#include "platform/window_front.h"

namespace pelmora::platform {

namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

struct XFreer {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

bool has_property(Display* d, Window w, Atom property) {
  int count = 0;
  std::unique_ptr<Atom, XFreer> list(XListProperties(d, w, &count));
  for (int i = 0; i < count; ++i)
    if (list.get()[i] == property) return true;
  return false;
}

// The window that the window manager manages: the first window on the way
// up from `w` that has WM_STATE (set by the window manager on its clients);
// without a window manager, the child of the root on that way.
Window client_window(Display* d, Window w) {
  const Atom wm_state = XInternAtom(d, "WM_STATE", False);
  for (;;) {
    if (has_property(d, w, wm_state)) return w;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return w;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

}  // namespace

void bring_to_front(std::uintptr_t window) noexcept {
  // A connection of its own: Tk's is not reachable from this layer, and one
  // request a hand-over does not need to share it.
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display || window == 0) return;
  Display* d = display.get();
  // A window that went in the meantime is no error worth ending for.
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Window client = client_window(d, static_cast<Window>(window));
  const Window root = DefaultRootWindow(d);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = client;
  event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  // Source 2: the request speaks for the user, who just asked for the
  // window by starting the program; a request marked as the program's own
  // (1) is refused by window managers that prevent focus stealing.
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XMapRaised(d, client);
  XSync(d, False);
  XSetErrorHandler(previous);
}

}  // namespace pelmora::platform
