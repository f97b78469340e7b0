#include <gtest/gtest.h>

#include "engine/tools.h"
#include "support/support.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;

const std::string kPath = "/repos/yt-dlp/yt-dlp/releases/latest";

ServerConfig github() {
  ServerConfig config;
  const std::string release = R"({"url": "x", "tag_name": "2025.10.22", "name": "yt-dlp 2025.10.22",)"
                              R"( "assets": [{"name": "yt-dlp.exe"}]})";
  config.routes["/ok" + kPath] = {.body = release, .content_type = "application/json"};
  config.routes["/missing" + kPath] = {.status = 404, .body = R"({"tag_name": "2099.01.01"})"};
  config.routes["/error" + kPath] = {.status = 500, .body = R"({"tag_name": "2099.01.01"})"};
  config.routes["/broken" + kPath] = {.body = R"({"tag_name": "2025.10.22")"};
  config.routes["/moved" + kPath] = {.status = 302, .location = "/ok" + kPath};
  config.routes["/stall" + kPath] = {.stall = true};
  config.routes["/number" + kPath] = {.body = R"({"tag_name": 2025})"};
  config.routes["/array" + kPath] = {.body = R"([{"tag_name": "2025.10.22"}])"};
  config.routes["/untagged" + kPath] = {.body = R"({"name": "2025.10.22"})"};
  return config;
}

TEST(LatestYtdlpReleaseE2e, ReadsTheTagAndIntroducesItself) {
  LocalServer server(github());
  EXPECT_EQ(latest_ytdlp_release(10s, server.url("/ok")), "2025.10.22");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/ok" + kPath);
  EXPECT_EQ(server.requests()[0].user_agent, "Pelmora");
}

TEST(LatestYtdlpReleaseE2e, FollowsARedirect) {
  LocalServer server(github());
  EXPECT_EQ(latest_ytdlp_release(10s, server.url("/moved")), "2025.10.22");
}

TEST(LatestYtdlpReleaseE2e, ErrorStatusesAndBadRepliesGiveNothing) {
  LocalServer server(github());
  for (const char* base :
       {"/missing", "/error", "/broken", "/number", "/array", "/untagged", "/nothing-here"})
    EXPECT_EQ(latest_ytdlp_release(10s, server.url(base)), std::nullopt) << base;
}

TEST(LatestYtdlpReleaseE2e, GivesUpOnAServerThatNeverAnswers) {
  LocalServer server(github());
  EXPECT_EQ(latest_ytdlp_release(1s, server.url("/stall")), std::nullopt);
  ASSERT_EQ(server.requests().size(), 1u);  // the request did arrive
}

TEST(LatestYtdlpReleaseE2e, NoServerGivesNothing) {
  // Nothing listens on port 1 of the loopback address.
  EXPECT_EQ(latest_ytdlp_release(2s, "http://127.0.0.1:1"), std::nullopt);
}

}  // namespace
}  // namespace pelmora
