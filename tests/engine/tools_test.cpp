/*
 * Covers the parts of the yt-dlp handling that need no runnable program: comparing versions,
 * building the update command, and settling the files an update leaves behind. The file tests work
 * in temporary folders with plain text in place of programs, since only names and contents count
 * there.
 */
#include "engine/tools.h"

#include <gtest/gtest.h>

#include "platform/utf8_path.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using platform::to_utf8;
using test::read_file;
using test::TempDir;
using test::write_file;

// Parts are compared as whole numbers from the left, so 10 beats 9 and 09 equals 9, even beyond
// the range of built-in integers. When all shared parts are equal the longer version wins, even if
// its extra part is negative. Spaces and a sign are accepted around a number, but an absent, empty
// or malformed version on either side gives false.
TEST(IsNewer, Table) {
  struct Case {
    std::optional<std::string> candidate, current;
    bool newer;
  };
  const Case table[] = {
      {"2025.10.22", "2025.09.26", true},
      {"2025.09.26", "2025.09.26", false},
      {"2025.09.26", "2025.10.22", false},
      {"2025.09.26.1", "2025.09.26", true},
      {"2025.09.26", "2025.09.26.1", false},
      {"2025.9.26", "2025.09.26", false},
      {"2025.09.27", "2025.9.26", true},
      {"v2025.10.22", "2025.09.26", false},
      {"2025.10.22", "не отвечает", false},
      {"2025.10.22", std::nullopt, false},
      {std::nullopt, "2025.09.26", false},
      {"", "2025.09.26", false},
      {"2025.10.22", "", false},
      {"2025..22", "2025.09.26", false},
      {"2025.10.", "2025.09.26", false},
      {" 2025 . 10 ", "2025.9", true},
      {"+2025.10", "2025.9", true},
      {"2025.-1", "2025.-2", true},
      {"2025.-1", "2025", true},
      {"2025.1e3", "2025.1", false},
      {"10", "9", true},
      {"99999999999999999999999999", "99999999999999999999999998", true},
      {"99999999999999999999999998", "99999999999999999999999999", false},
      {"-0", "0", false},
      {"0", "-0", false},
      {"-5", "-10", true},
  };
  // The message names both versions, as the line number is the same for every row.
  for (const Case& c : table)
    EXPECT_EQ(is_newer(c.candidate, c.current), c.newer)
        << c.candidate.value_or("(absent)") << " over " << c.current.value_or("(absent)");
}

TEST(UpdateCommand, AddsTheTrimmedProxyWhenOneIsSet) {
  const Tools tools{.ytdlp = "/opt/yt-dlp"};
  EXPECT_EQ(update_command(tools, {}), (std::vector<std::string>{"/opt/yt-dlp", "--ignore-config", "-U"}));
  EXPECT_EQ(update_command(tools, {.proxy = " http://p:3128 "}),
            (std::vector<std::string>{"/opt/yt-dlp", "--ignore-config", "-U", "--proxy", "http://p:3128"}));
  // A proxy of spaces is still a set one: it trims to an empty argument, which is passed on,
  // whereas an absent proxy adds nothing.
  EXPECT_EQ(update_command(tools, {.proxy = "  "}),
            (std::vector<std::string>{"/opt/yt-dlp", "--ignore-config", "-U", "--proxy", ""}));
  // Without a yt-dlp there is no program to run, so the command is empty.
  EXPECT_TRUE(update_command(Tools{}, {}).empty());
}

// The flag tells whether the update succeeded; the result is true only when the old copy was put
// back. The steps share one folder, so each starts from the files the one before it left.
TEST(SettleYtdlpUpdate, PutsBackOrDropsTheOldCopy) {
  TempDir dir;
  const fs::path ytdlp = dir / "yt-dlp", old = dir / "yt-dlp.old";
  // Cut short: the old copy replaces the incomplete new one.
  write_file(ytdlp, "incomplete");
  write_file(old, "previous");
  EXPECT_TRUE(settle_ytdlp_update(to_utf8(ytdlp), false));
  EXPECT_EQ(read_file(ytdlp), "previous");
  EXPECT_FALSE(fs::exists(old));
  // Succeeded: the old copy goes.
  write_file(ytdlp, "new");
  write_file(old, "previous");
  EXPECT_FALSE(settle_ytdlp_update(to_utf8(ytdlp), true));
  EXPECT_EQ(read_file(ytdlp), "new");
  EXPECT_FALSE(fs::exists(old));
  // Nothing to do.
  EXPECT_FALSE(settle_ytdlp_update(to_utf8(ytdlp), false));
  EXPECT_EQ(read_file(ytdlp), "new");
  // The old copy comes back even when the new one never appeared.
  fs::remove(ytdlp);
  write_file(old, "previous");
  EXPECT_TRUE(settle_ytdlp_update(to_utf8(ytdlp), false));
  EXPECT_EQ(read_file(ytdlp), "previous");
}

TEST(SettleYtdlpUpdate, IgnoresFailures) {
  TempDir dir;
  const fs::path ytdlp = dir / "yt-dlp", old = dir / "yt-dlp.old";
  write_file(old, "previous");
  // A folder that is not empty cannot be replaced by renaming a file over it, so putting the old
  // copy back must fail.
  write_file(ytdlp / "inside", "a folder in the way");
  // Starts as true so that the check below proves the call returned false.
  bool restored = true;
  EXPECT_NO_THROW(restored = settle_ytdlp_update(to_utf8(ytdlp), false));
  EXPECT_FALSE(restored);
  EXPECT_EQ(read_file(old), "previous");
}

// Programs standing in for yt-dlp are made differently on each system: see
// tools_posix_test.cpp and tools_win32_test.cpp.
TEST(YtdlpVersion, AbsentWithoutAProgram) {
  // The folder stays empty, so the second path names a program that does not exist; the first call
  // has no path at all.
  TempDir dir;
  EXPECT_EQ(ytdlp_version({}), std::nullopt);
  EXPECT_EQ(ytdlp_version({.ytdlp = to_utf8(dir / "missing")}), std::nullopt);
}

}  // namespace
}  // namespace pelmora
