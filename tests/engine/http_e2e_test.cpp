#include "engine/http.h"

#include <gtest/gtest.h>

#include "support/server_wait.h"
#include "support/support.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using test::ServerRoute;

ServerConfig routes() {
  ServerConfig config;
  config.routes["/ok"] = {.status = 200, .body = "hello"};
  config.routes["/moved"] = {.status = 302, .location = "/ok"};
  config.routes["/missing"] = {.status = 404, .body = "no"};
  config.routes["/stall"] = {.stall = true};
  config.routes["/ten"] = {.status = 200, .body = "0123456789"};
  return config;
}

TEST(HttpGet, ReturnsStatusAndBodyAndSendsTheUserAgent) {
  LocalServer server(routes());
  auto r = http_get({.url = server.url("/ok"), .user_agent = "Pelmora"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "hello");
  EXPECT_FALSE(r->truncated);
  auto seen = test::wait_for_requests(server, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].user_agent, "Pelmora");
}

TEST(HttpGet, FollowsRedirectsAndReportsErrorStatuses) {
  LocalServer server(routes());
  auto moved = http_get({.url = server.url("/moved")});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 200);
  EXPECT_EQ(moved->body, "hello");
  auto missing = http_get({.url = server.url("/missing")});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST(HttpGet, StopsReadingOneByteBeyondTheLimit) {
  LocalServer server(routes());
  auto exact = http_get({.url = server.url("/ten"), .max_body = 10});
  ASSERT_TRUE(exact);
  EXPECT_FALSE(exact->truncated);
  EXPECT_EQ(exact->body, "0123456789");
  auto over = http_get({.url = server.url("/ten"), .max_body = 9});
  ASSERT_TRUE(over);
  EXPECT_TRUE(over->truncated);
  EXPECT_EQ(over->body, "0123456789");
  auto far_over = http_get({.url = server.url("/ten"), .max_body = 4});
  ASSERT_TRUE(far_over);
  EXPECT_TRUE(far_over->truncated);
  EXPECT_EQ(far_over->body, "01234");
}

TEST(HttpGet, GivesUpOnAServerThatNeverAnswers) {
  LocalServer server(routes());
  EXPECT_FALSE(http_get({.url = server.url("/stall"), .timeout = 1s}));
}

TEST(HttpGet, GoesThroughAnExplicitProxy) {
  LocalServer target(routes());
  LocalServer proxy(routes());
  auto r = http_get({.url = "http://pelmora.invalid/ok", .proxy = proxy.url("")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "hello");
  auto seen = test::wait_for_requests(proxy, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "http://pelmora.invalid/ok");
  EXPECT_TRUE(target.requests().empty());
}

TEST(HttpGet, RefusesOtherSchemesAndUnreachableHosts) {
  EXPECT_FALSE(http_get({.url = "file:///etc/hostname"}));
  // Nothing listens on port 1 of the loopback address.
  EXPECT_FALSE(http_get({.url = "http://127.0.0.1:1/ok", .timeout = 2s}));
}

}  // namespace
}  // namespace pelmora
