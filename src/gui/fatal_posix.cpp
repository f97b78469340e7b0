#include <cstdio>

#include "gui/app.h"

namespace pelmora {

void show_fatal_message(const std::string& report) noexcept {
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
  try {
    // A display may still be there even when the program could not start.
    tk::Interp tk;
    tk.call("wm", "withdraw", ".");
    tk.call("tk_messageBox", "-icon", "error", "-title", APP_NAME, "-message", report);
  } catch (...) {
    // No display, or no Tk: standard error is all there is.
  }
}

void prepare_gui_process() noexcept {}

}  // namespace pelmora
