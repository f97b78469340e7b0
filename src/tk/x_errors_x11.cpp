#include "tk/x_errors.h"

#include <X11/Xlib.h>
#include <tk.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tk/interp.h"

namespace pelmora::tk {
namespace {

// One error as Xlib reported it.
struct Noted {
  Display* display;
  std::pair<int, int> kind;  // error code, major request code
  std::string error;         // "BadAlloc (insufficient resources for operation)"
  std::string request;       // "X_CreatePixmap"
  std::string line;          // everything, for the trace
};

struct Watched {
  Display* display;
  Interp* interp;
  std::set<std::pair<int, int>> reported;
};

struct State {
  std::mutex mutex;
  std::vector<Noted> pending;    // guarded by mutex
  bool delivery_armed = false;   // guarded by mutex
  std::vector<Watched> watched;  // the interpreters' thread only
};

// Never destroyed: Xlib may report an error while the program ends.
State& state() {
  static State* s = new State;
  return *s;
}

std::string error_line(const Noted& n, const XErrorEvent& event) {
  char resource[32];
  std::snprintf(resource, sizeof resource, "0x%lx", event.resourceid);
  return "X error " + n.error + ": request " + n.request + " (" + std::to_string(event.request_code) + "." +
         std::to_string(event.minor_code) + "), resource " + resource + ", serial " +
         std::to_string(event.serial);
}

// Hands what was noted to the interpreters, one fault per display.
void deliver(ClientData) {
  State& s = state();
  std::vector<Noted> batch;
  {
    std::lock_guard lock(s.mutex);
    batch.swap(s.pending);
    s.delivery_armed = false;
  }
  std::vector<Display*> displays;
  for (const Noted& n : batch)
    if (std::find(displays.begin(), displays.end(), n.display) == displays.end())
      displays.push_back(n.display);
  for (Display* display : displays) {
    Fault fault{.kind = "XError"};
    bool fresh = false;
    // The newest interpreter of the display: it owns the windows now.
    Watched* to = nullptr;
    for (Watched& w : s.watched)
      if (w.display == display) to = &w;
    for (const Noted& n : batch) {
      if (n.display != display) continue;
      fault.trace += (fault.trace.empty() ? "" : "\n") + n.line;
      if (to && !to->reported.insert(n.kind).second) continue;
      if (!fresh) fault.message = n.error + " in " + n.request;
      fresh = true;
    }
    if (!fresh) continue;
    if (!to) {
      std::fprintf(stderr, "%s: %s\n%s\n", fault.kind.c_str(), fault.message.c_str(), fault.trace.c_str());
      continue;
    }
    // The hook may run a dialog, and with it the event loop: the list of
    // interpreters may change meanwhile, so nothing of it is used after.
    to->interp->report_fault(fault);
  }
}

// Called by Xlib (through Tk's own handler, for what Tk does not handle).
// Xlib's own calls that read its error database are safe here; requests to
// the server are not, and none are made.
int on_x_error(Display* display, XErrorEvent* event) {
  Noted n{display, {event->error_code, event->request_code}, {}, {}, {}};
  char text[256] = "";
  XGetErrorText(display, event->error_code, text, sizeof text);
  n.error = text;
  if (event->request_code < 128) {
    const std::string number = std::to_string(event->request_code);
    text[0] = '\0';
    XGetErrorDatabaseText(display, "XRequest", number.c_str(), "", text, sizeof text);
    n.request = text;
  }
  if (n.request.empty()) n.request = "request " + std::to_string(event->request_code);
  n.line = error_line(n, *event);
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.pending.push_back(std::move(n));
  if (!s.delivery_armed) {
    s.delivery_armed = true;
    // A timer, not an idle call: "update idletasks", which the program runs
    // in the middle of its own operations, runs idle calls but no timers.
    Tcl_CreateTimerHandler(0, deliver, nullptr);
  }
  return 0;
}

}  // namespace

void install_x_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(on_x_error); });
}

void watch_x_errors(Interp& interp) {
  Tk_Window main = Tk_MainWindow(interp.raw());
  if (!main) return;
  state().watched.push_back({Tk_Display(main), &interp, {}});
}

void forget_x_errors(Interp& interp) {
  std::vector<Watched>& watched = state().watched;
  std::erase_if(watched, [&](const Watched& w) { return w.interp == &interp; });
}

}  // namespace pelmora::tk
