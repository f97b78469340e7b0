/*
 * Lends out Tk's own display connection.
 */
#include "tk/native_events.h"

#include <tk.h>

namespace pelmora::tk {

void* native_display(Interp& interp) {
#ifdef _WIN32
  (void)interp;
  return nullptr;
#else
  // Tk_Display dereferences the main window, so it must exist.
  return Tk_Display(Tk_MainWindow(interp.raw()));
#endif
}

}  // namespace pelmora::tk
