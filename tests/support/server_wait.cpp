/*
 * Polls the server's finished requests every 20 ms until there are enough or time is up.
 */
#include "support/server_wait.h"

#include <thread>

namespace pelmora::test {

std::vector<ServerRequest> wait_for_requests(const LocalServer& server, std::size_t count,
                                             std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto requests = server.requests();
    // The clock is checked after a reading, so even a zero limit gives one.
    if (requests.size() >= count || std::chrono::steady_clock::now() >= deadline) return requests;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace pelmora::test
