#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/error.h"
#include "platform/private_file.h"
#include "support/support.h"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Even with a permissive umask the files are the owner's alone.
class PrivateFile : public testing::Test {
 protected:
  void SetUp() override { old_umask_ = ::umask(0); }
  void TearDown() override { ::umask(old_umask_); }
  mode_t old_umask_ = 0;
  TempDir dir_;
};

TEST_F(PrivateFile, ReplacedFileIsReadableByItsOwnerOnly) {
  const fs::path target = dir_ / "settings.json", temp = dir_ / "settings.tmp";
  write_file(target, "old");
  fs::permissions(target, fs::perms::all);
  write_file(temp, "left over");
  fs::permissions(temp, fs::perms::all);
  replace_file(target, temp, "new");
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(PrivateFile, ALinkInPlaceOfTheTemporaryFileIsNotFollowed) {
  const fs::path target = dir_ / "settings.json", temp = dir_ / "settings.tmp", victim = dir_ / "victim";
  write_file(victim, "untouched");
  fs::create_symlink(victim, temp);
  replace_file(target, temp, "new");
  EXPECT_EQ(read_file(victim), "untouched");
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::is_symlink(target));
}

TEST_F(PrivateFile, AFailedRenameLeavesTheTargetAndNamesThePath) {
  const fs::path target = dir_ / "target", temp = dir_ / "target.tmp";
  write_file(target / "inside", "a non-empty folder cannot be replaced by a file");
  try {
    replace_file(target, temp, "new");
    FAIL();
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr(target.string()));
  }
  EXPECT_EQ(read_file(target / "inside"), "a non-empty folder cannot be replaced by a file");
}

TEST_F(PrivateFile, AppendedFileIsCreatedForItsOwnerOnlyAndGrows) {
  const fs::path log = dir_ / "crash.log";
  EXPECT_TRUE(append_file(log, "one\r\n"));
  EXPECT_TRUE(append_file(log, "two\r\n"));
  EXPECT_EQ(read_file(log), "one\r\ntwo\r\n");
  EXPECT_EQ(mode_of(log), 0600u);
  EXPECT_FALSE(append_file(dir_ / "missing" / "crash.log", "x"));
}

}  // namespace
}  // namespace pelmora::platform
