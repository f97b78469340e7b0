// The per-job temporary folders against what only POSIX shows: symbolic links
// made by any user, and permission bits that keep an entry from being deleted.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "engine/temp_dirs.h"
#include "engine/temp_dirs_fixture.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

TEST(RemoveTempDir, NeverFollowsALinkOutOfTheFolder) {
  test::TempDirsFixture f;
  const fs::path a = f.job("aaaaaaaaaaaa");
  fs::create_directory_symlink(f.outside, a / "link-to-folder");
  fs::create_symlink(f.outside / "keep.txt", a / "sub" / "link-to-file");
  // The job folder itself replaced by a link.
  const fs::path b = f.tmp / "bbbbbbbbbbbb";
  fs::create_directory_symlink(f.outside, b);

  remove_temp_dir(a.string());
  remove_temp_dir(b.string());
  EXPECT_FALSE(fs::exists(fs::symlink_status(a)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(b)));
  EXPECT_EQ(test::read_file(f.outside / "keep.txt"), "keep");
  EXPECT_FALSE(fs::exists(f.tmp));
}

TEST(RemoveTempDir, WhatCannotBeDeletedStays) {
  if (geteuid() == 0) GTEST_SKIP() << "root may delete anything";
  test::TempDirsFixture f;
  const fs::path a = f.job("aaaaaaaaaaaa");
  fs::permissions(a / "sub" / "deeper", fs::perms::owner_write, fs::perm_options::remove);
  remove_temp_dir(a.string());
  EXPECT_TRUE(fs::exists(a / "sub" / "deeper" / "frag1"));
  EXPECT_FALSE(fs::exists(a / "a.f0.mp4.part"));
  fs::permissions(a / "sub" / "deeper", fs::perms::owner_write, fs::perm_options::add);
}

TEST(CleanupOldTemp, ALinkToAFolderIsNeitherFollowedNorRemoved) {
  test::TempDirsFixture f;
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 100);
  const fs::path old_job = f.job("111111111111");
  fs::create_directory_symlink(f.outside, f.tmp / "333333333333");
  fs::last_write_time(old_job, long_ago);
  fs::last_write_time(f.outside, long_ago);

  cleanup_old_temp(f.downloads.string());
  EXPECT_FALSE(fs::exists(old_job));
  EXPECT_TRUE(fs::exists(fs::symlink_status(f.tmp / "333333333333")));
  EXPECT_EQ(test::read_file(f.outside / "keep.txt"), "keep");
}

// A ".pelmora-tmp" that is a link leads into someone else's folder: the
// start-up cleanup does not look into it and says so, and a finished job's
// removal does not reach through it either.
TEST(CleanupOldTemp, ALinkedTempFolderIsRefusedAndWhatItPointsToSurvives) {
  test::TempDirsFixture f;
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 100);
  const fs::path thesis = f.outside / "thesis";
  test::write_file(thesis / "chapter1.odt", "text");
  fs::last_write_time(thesis, long_ago);
  fs::create_directories(f.downloads);
  fs::create_directory_symlink(f.outside, f.tmp);

  EXPECT_EQ(cleanup_old_temp(f.downloads.string()), f.tmp.string());
  remove_temp_dir((f.tmp / "thesis").string());
  EXPECT_EQ(test::read_file(thesis / "chapter1.odt"), "text");
  EXPECT_EQ(test::read_file(f.outside / "keep.txt"), "keep");
  EXPECT_TRUE(fs::is_symlink(f.tmp));
}

}  // namespace
}  // namespace pelmora
