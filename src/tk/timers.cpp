#include "tk/timers.h"

#include <utility>

namespace pelmora::tk {

Timers::~Timers() {
  try {
    cancel_all();
  } catch (...) {
    // The interpreter is on its way out, and its timers with it.
  }
}

std::function<void()> Timers::forgetting(std::uint64_t key, std::function<void()> fn) {
  // The callable runs from Tcl's own copy, so forgetting the entry first
  // leaves it intact.
  return [this, key, fn = std::move(fn)] {
    pending_.erase(key);
    fn();
  };
}

void Timers::after(std::chrono::milliseconds delay, std::function<void()> fn) {
  const std::uint64_t key = next_++;
  pending_.emplace(key, interp_.after(delay, forgetting(key, std::move(fn))));
}

void Timers::after_idle(std::function<void()> fn) {
  const std::uint64_t key = next_++;
  pending_.emplace(key, interp_.after_idle(forgetting(key, std::move(fn))));
}

void Timers::cancel_all() {
  std::map<std::uint64_t, Timer> pending = std::exchange(pending_, {});
  for (const auto& [key, timer] : pending) interp_.cancel(timer);
}

}  // namespace pelmora::tk
