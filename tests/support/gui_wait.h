// Waiting for the user interface in tests: run Tk's event loop until a
// condition holds, never for a fixed time.
#pragma once

#include <chrono>
#include <thread>

#include "tk/interp.h"

namespace pelmora::test {

// Runs the event loop until pred() is true or `limit` has passed; returns
// pred()'s last answer. The default bound is generous: a passing wait ends
// as soon as the condition holds, and a machine loaded by parallel builds
// can take seconds to map a window under the window manager.
template <class Pred>
bool wait_until(tk::Interp& tk, Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    if (!tk.do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Handles every event that is waiting now, idle tasks included.
inline void settle(tk::Interp& tk) {
  tk.update();
  while (tk.do_one_event(false)) {
  }
}

}  // namespace pelmora::test
