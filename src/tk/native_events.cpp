#include "tk/native_events.h"

#include <tk.h>

#include <exception>

namespace pelmora::tk {

void* native_display(Interp& interp) {
#ifdef _WIN32
  (void)interp;
  return nullptr;
#else
  return Tk_Display(Tk_MainWindow(interp.raw()));
#endif
}

GenericEvents::GenericEvents(Interp& interp, std::function<bool(const void*)> fn)
    : interp_(interp), fn_(std::move(fn)) {
  Tk_CreateGenericHandler(&GenericEvents::dispatch, this);
}

GenericEvents::~GenericEvents() { Tk_DeleteGenericHandler(&GenericEvents::dispatch, this); }

int GenericEvents::dispatch(void* self, _XEvent* event) {
  auto* me = static_cast<GenericEvents*>(self);
  try {
    return me->fn_(event) ? 1 : 0;
  } catch (...) {
    me->interp_.report_fault(fault_of(std::current_exception()));
    return 0;
  }
}

}  // namespace pelmora::tk
