#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/tools.h"
#include "support/support.h"

namespace pelmora {
namespace {

TEST(YtdlpVersionE2e, AsksTheRealYtdlp) {
  const std::string ytdlp = test::require_tool("yt-dlp").string();
  const auto version = ytdlp_version({.ytdlp = ytdlp});
  ASSERT_TRUE(version);
  // A date with an optional fourth number, such as 2025.11.12 or 2025.11.12.1.
  EXPECT_THAT(*version, testing::MatchesRegex(R"([0-9]{4}\.[0-9]{2}\.[0-9]{2}(\.[0-9]+)?)"));
  // The command line needs a yt-dlp of 2025.11 or later.
  EXPECT_TRUE(is_newer(version, "2025.10.99")) << *version;
}

TEST(FindToolsE2e, FindsTheLauncherInTheBuildTreesBinFolder) {
  const auto ytdlp = test::require_tool("yt-dlp");
  // The folder is passed as the bin folder, which is searched before PATH.
  EXPECT_EQ(find_tools(ytdlp.parent_path()).ytdlp, ytdlp.string());
}

}  // namespace
}  // namespace pelmora
