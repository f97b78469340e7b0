// Waiting for the test server's request log.
//
// The server writes a request's log line after the last byte of the answer,
// so a client can hold the whole answer before the line is there.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "support/support.h"

namespace pelmora::test {

// The server's finished requests once there are at least `count` of them, or
// whatever there is when `limit` has passed.
std::vector<ServerRequest> wait_for_requests(const LocalServer& server, std::size_t count,
                                             std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace pelmora::test
