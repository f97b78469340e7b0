// Waiting in tests for what another thread or process does, while this
// thread's event loop (if it has one) stands still: ask again every few
// milliseconds, never wait a fixed time.
#pragma once

#include <chrono>
#include <thread>

namespace pelmora::test {

// Asks `done` every 20 ms until it holds or `limit` has passed; returns its
// last answer.
template <class Pred>
bool poll_until(Pred done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace pelmora::test
