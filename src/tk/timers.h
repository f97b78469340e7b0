// One-shot timers owned by the object that armed them. A component whose
// callbacks capture `this` arms them here, so that none fires after the
// component is gone: the interpreter, and with it the event loop, outlives
// the windows and components built on it (a second App on the same thread
// runs the loop while the first one's timers would still be pending).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

#include "tk/interp.h"

namespace pelmora::tk {

class Timers {
 public:
  explicit Timers(Interp& interp) : interp_(interp) {}
  // Cancels every timer that has not fired yet.
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // As Interp::after and Interp::after_idle; the timer is forgotten once it
  // has fired.
  void after(std::chrono::milliseconds delay, std::function<void()> fn);
  void after_idle(std::function<void()> fn);
  // Cancels every pending timer now.
  void cancel_all();
  std::size_t pending() const { return pending_.size(); }

 private:
  std::function<void()> forgetting(std::uint64_t key, std::function<void()> fn);

  Interp& interp_;
  std::map<std::uint64_t, Timer> pending_;
  std::uint64_t next_ = 0;
};

}  // namespace pelmora::tk
