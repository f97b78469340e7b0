/*
 * Checks how the folders for the program, its configuration, its data and the user's home are
 * worked out, mostly from environment variables. Each ScopedEnv holds its setting for the block it
 * stands in, so the inner blocks try one combination after another under the same HOME. The
 * expected values are compared as paths, and the test creates none of these folders.
 */
#include "platform/app_paths.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/support.h"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

TEST(AppPaths, ExecutableFolderIsTheTestProgramsFolder) {
  EXPECT_EQ(executable_dir(), fs::canonical(test::build_dir() / "tests"));
}

TEST(AppPaths, ConfigurationFolderRules) {
  ScopedEnv home("HOME", "/srv/users/ivan");
  {
    ScopedEnv appdata("APPDATA", "/mnt/c/Users/Иван/AppData/Roaming");
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(config_base_dir(), "/mnt/c/Users/Иван/AppData/Roaming");
  }
  // An empty APPDATA must count as unset, so from here on the XDG rules decide.
  ScopedEnv appdata("APPDATA", "");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(config_base_dir(), "/xdg");
  }
  // Unset, empty and relative values are all ignored: "relative/config" still gives
  // "/srv/users/ivan/.config".
  for (const std::optional<std::string>& xdg : {std::optional<std::string>(), std::optional<std::string>(""),
                                                std::optional<std::string>("relative/config")}) {
    ScopedEnv env("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(config_base_dir(), "/srv/users/ivan/.config") << xdg.value_or("(unset)");
  }
}

TEST(AppPaths, DataFolderRules) {
  ScopedEnv home("HOME", "/srv/users/ivan");
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg-data");
    EXPECT_EQ(data_base_dir(), "/xdg-data");
    // Tools are installed there on POSIX, never beside the program.
    EXPECT_EQ(tool_install_dir(test::build_dir() / "bin", "/xdg-data/Pelmora/bin"), "/xdg-data/Pelmora/bin");
  }
  for (const std::optional<std::string>& xdg : {std::optional<std::string>(), std::optional<std::string>(""),
                                                std::optional<std::string>("relative")}) {
    ScopedEnv env("XDG_DATA_HOME", xdg);
    EXPECT_EQ(data_base_dir(), "/srv/users/ivan/.local/share") << xdg.value_or("(unset)");
  }
}

TEST(AppPaths, HomeFolderFallsBackToTheUserRecord) {
  {
    ScopedEnv home("HOME", "/somewhere");
    EXPECT_EQ(home_dir(), "/somewhere");
  }
  // Without HOME the answer depends on the account running the test, so only its form can be
  // checked.
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_FALSE(home_dir().empty());
  EXPECT_TRUE(home_dir().is_absolute());
}

}  // namespace
}  // namespace pelmora::platform
