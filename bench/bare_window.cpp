// The yardstick for the program's start-up: a C++ Tk program that does no
// more than open one empty window, the way the program opens its own (made
// while withdrawn, mapped fully transparent, drawn, then made opaque), at
// the program's default size. It stays open until it is killed.
#include <cstdio>
#include <exception>

#include "tk/interp.h"

int main() {
  try {
    pelmora::tk::Interp tk("Bare");
    tk.call("wm", "withdraw", ".");
    tk.call("wm", "title", ".", "Bare window");
    tk.call("wm", "geometry", ".", "1080x740");
    tk.update_idletasks();
    tk.call("wm", "attributes", ".", "-alpha", 0.0);
    tk.call("wm", "deiconify", ".");
    tk.update();
    tk.call("wm", "attributes", ".", "-alpha", 1.0);
    tk.main_loop();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bare_window: %s\n", e.what());
    return 1;
  }
}
