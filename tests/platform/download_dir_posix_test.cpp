// The XDG download folder: the localised name from user-dirs.dirs, ~/Downloads
// without one, the home folder when the folder is missing.
#include "platform/download_dir.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/support.h"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;

TEST(DownloadDir, FollowsTheXdgUserDirsRules) {
  struct Case {
    const char* name;
    std::string user_dirs;             // content of user-dirs.dirs; empty: no file
    std::vector<std::string> folders;  // made under home
    std::string expected;              // relative to home; "." for home
  };
  // In "missing_folder" the file names a folder that was not made, and the answer is home although
  // "Downloads" exists: a configured entry does not fall back to "Downloads".
  const Case cases[] = {
      {"localised",
       "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n",
       {"Загрузки", "Downloads"},
       "Загрузки"},
      {"no_file", "", {"Downloads"}, "Downloads"},
      {"no_download_entry", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", {"Downloads"}, "Downloads"},
      {"missing_folder", "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n", {"Downloads"}, "."},
      {"nothing", "", {}, "."},
      {"home_itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", {"Downloads"}, "."},
      {"absolute", "XDG_DOWNLOAD_DIR=\"ABSOLUTE/dl\"\n", {"dl"}, "dl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    std::string user_dirs = c.user_dirs;
    // The home folder's path is known only at run time, so the eight characters of "ABSOLUTE" are
    // swapped for it here, turning "ABSOLUTE/dl" into the full path of "dl" under home.
    if (auto at = user_dirs.find("ABSOLUTE"); at != std::string::npos)
      user_dirs.replace(at, 8, home.path().string());
    if (!user_dirs.empty()) test::write_file(home / ".config" / "user-dirs.dirs", user_dirs);
    // The cast to char8_t makes fs::path read the bytes as UTF-8.
    for (const std::string& f : c.folders)
      fs::create_directories(home / fs::path(reinterpret_cast<const char8_t*>(f.c_str())));
    test::ScopedEnv env_home("HOME", home.path().string());
    // A value from the session would lead the lookup away from the ".config" folder written above.
    test::ScopedEnv env_config("XDG_CONFIG_HOME", std::nullopt);
    // Paths compare element by element, so home / "." would not equal home; "." is therefore
    // handled apart.
    const fs::path expected = c.expected == "."
                                  ? home.path()
                                  : home / fs::path(reinterpret_cast<const char8_t*>(c.expected.c_str()));
    EXPECT_EQ(download_dir(), expected);
  }
}

}  // namespace
}  // namespace pelmora::platform
