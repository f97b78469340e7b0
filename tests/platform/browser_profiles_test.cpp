/*
 * Runs the Firefox profile search over small folder trees, each built in a fresh temporary folder
 * by its case's function and paired with the expected answer.
 */
#include "platform/browser_profiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Which folders hold a Firefox profile: a "cookies.sqlite" one or two levels
// below a root, as Firefox lays out its profiles (and the Store package its
// "Profiles" folder).
TEST(FirefoxProfile, FoundOneOrTwoLevelsBelowARoot) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& root)> make;
    bool found;
  };
  // The cookie files are empty, so the name and depth must be enough for a match. The last case
  // shows that the name alone is not: "p/cookies.sqlite" is at the right depth but is a folder.
  const Case cases[] = {
      {"no root", [](const fs::path&) {}, false},
      {"an empty root", [](const fs::path& r) { fs::create_directories(r); }, false},
      {"a profile",
       [](const fs::path& r) { test::write_file(r / "abcd1234.default-release" / "cookies.sqlite", ""); },
       true},
      {"a profile under Profiles",
       [](const fs::path& r) { test::write_file(r / "Profiles" / "x.default" / "cookies.sqlite", ""); },
       true},
      {"a profile without cookies",
       [](const fs::path& r) { test::write_file(r / "abcd1234.default" / "prefs.js", ""); }, false},
      {"cookies in the root itself", [](const fs::path& r) { test::write_file(r / "cookies.sqlite", ""); },
       false},
      {"too deep", [](const fs::path& r) { test::write_file(r / "a" / "b" / "c" / "cookies.sqlite", ""); },
       false},
      {"a folder named like the file",
       [](const fs::path& r) { fs::create_directories(r / "p" / "cookies.sqlite"); }, false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const fs::path root = dir / "firefox";
    c.make(root);
    // "elsewhere" is never created and stands first in the list, so a missing root must be passed
    // over without ending the search or raising an error.
    EXPECT_EQ(platform::has_firefox_profile({dir / "elsewhere", root}), c.found) << c.name;
  }
}

}  // namespace
}  // namespace pelmora
