/*
 * Checks how replace_file and append_file treat the file system: the mode of the files they leave,
 * the clearing away of stale temporary files, and what remains after a failure. Fixture tests work
 * in a folder of their own with the umask cleared, and several compare the folder's whole listing,
 * so that a leftover temporary file shows. Renames pass through a wrapper that a one-shot flag can
 * make fail.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/error.h"
#include "platform/private_file.h"
#include "platform/unique_fd_posix.h"
#include "support/support.h"

// This program is linked with --wrap=rename (tests/platform/CMakeLists.txt):
// every rename of replace_file comes here first, so that a test can take the
// temporary file away just before it is renamed.
extern "C" int __real_rename(const char* from, const char* to);
namespace {
std::atomic<bool> remove_before_rename{false};
}
// The exchange clears the flag as it reads it, so one arming affects one rename. After the unlink
// the real rename fails with ENOENT. C linkage is needed because the linker matches the plain
// symbol name.
extern "C" int __wrap_rename(const char* from, const char* to) {
  if (remove_before_rename.exchange(false)) ::unlink(from);
  return __real_rename(from, to);
}

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// The mask drops the file type bits: a regular file's 0100600 becomes 0600.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Even with a permissive umask the files are the owner's alone.
class PrivateFile : public testing::Test {
 protected:
  // A umask such as 077 would turn a carelessly requested 0666 into 0600 and hide the mistake. The
  // umask belongs to the whole process, so TearDown puts it back.
  void SetUp() override { old_umask_ = ::umask(0); }
  void TearDown() override { ::umask(old_umask_); }
  mode_t old_umask_ = 0;
  TempDir dir_;

  // Sorted, because a directory iterator gives its entries in no particular order.
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(dir_.path())) result.push_back(entry.path().filename());
    std::sort(result.begin(), result.end());
    return result;
  }
};

TEST_F(PrivateFile, ReplacedFileIsReadableByItsOwnerOnly) {
  const fs::path target = dir_ / "settings.json";
  write_file(target, "old");
  // Opens the old file to everyone, so that 0600 afterwards shows that its mode was not carried
  // over.
  fs::permissions(target, fs::perms::all);
  replace_file(target, "new");
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(names(), std::vector<std::string>{"settings.json"});
}

TEST(TemporaryName, IsTheTargetsNameWithTwelveRandomLettersAndTmp) {
  const std::string a = temporary_name("settings.json"), b = temporary_name("settings.json");
  EXPECT_THAT(a, testing::MatchesRegex("settings\\.json\\.[A-Za-z0-9]{12}\\.tmp"));
  EXPECT_NE(a, b);
  EXPECT_TRUE(is_temporary_name(a, "settings.json"));
  // Near misses: "abc" is too short, "abcdefghijk!" has twelve characters but one outside the
  // alphabet, and "settings.jsonX" lacks the dot before the letters.
  for (const char* other : {"settings.json", "settings.tmp", "settings.json.tmp", "settings.json.abc.tmp",
                            "settings.json.abcdefghijk!.tmp", "settings.jsonXabcdefghijkl.tmp",
                            "crash.log.abcdefghijkl.tmp", "settings.json.abcdefghijkl.tmpx"})
    EXPECT_FALSE(is_temporary_name(other, "settings.json")) << other;
}

// A temporary file's lock tells a living writer's file from one that a
// killed writer left: only the latter goes.
TEST_F(PrivateFile, TemporaryFilesOfDeadWritersGoThoseOfLivingOnesStay) {
  const fs::path target = dir_ / "settings.json";
  const std::string dead = temporary_name("settings.json"), living = temporary_name("settings.json");
  write_file(dir_ / dead, "left by a killed writer");
  write_file(dir_ / living, "being written");
  // A flock belongs to the open file description, so this lock also conflicts with another open of
  // the file in the same process. `held` must stay open until replace_file has returned.
  UniqueFd held(::open((dir_ / living).c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  // "notes" is not twelve letters, so this file does not count as a temporary one and stays.
  write_file(dir_ / "settings.json.notes.tmp", "another name");
  replace_file(target, "new");
  EXPECT_EQ(read_file(target), "new");
  std::vector<std::string> expected{"settings.json", "settings.json.notes.tmp", living};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(), expected);
}

TEST_F(PrivateFile, ALinkWithATemporaryFilesNameIsNeitherFollowedNorRemoved) {
  const fs::path target = dir_ / "settings.json", victim = dir_ / "victim";
  const std::string link = temporary_name("settings.json");
  write_file(victim, "untouched");
  fs::create_symlink(victim, dir_ / link);
  replace_file(target, "new");
  EXPECT_EQ(read_file(victim), "untouched");
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_TRUE(fs::is_symlink(dir_ / link));
}

TEST_F(PrivateFile, AFailedRenameLeavesTheTargetAndNoTemporaryFileAndNamesTheTarget) {
  const fs::path target = dir_ / "target";
  // Makes `target` a folder with a file in it, which rename refuses to replace with a regular
  // file.
  write_file(target / "inside", "a non-empty folder cannot be replaced by a file");
  try {
    replace_file(target, "new");
    FAIL();
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), testing::EndsWith(": " + target.string()));
  }
  EXPECT_EQ(read_file(target / "inside"), "a non-empty folder cannot be replaced by a file");
  // The listing shows that the temporary file was removed after the failure.
  EXPECT_EQ(names(), std::vector<std::string>{"target"});
}

// When the temporary file is gone at the moment of the rename, the message
// names it, not the target, which is there all along.
TEST_F(PrivateFile, AMissingTemporaryFileIsTheOneNamed) {
  const fs::path target = dir_ / "settings.json";
  write_file(target, "old");
  remove_before_rename = true;
  try {
    replace_file(target, "new");
    FAIL();
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), testing::StartsWith(std::strerror(ENOENT)));
    EXPECT_THAT(e.what(), testing::MatchesRegex(".*/settings\\.json\\.[A-Za-z0-9]{12}\\.tmp"));
  }
  // Cleared only by the wrapper, so this shows that the failure came at the rename and that the
  // flag is not left set for a later test.
  EXPECT_FALSE(remove_before_rename);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"settings.json"});
}

TEST_F(PrivateFile, AppendedFileIsCreatedForItsOwnerOnlyAndGrows) {
  const fs::path log = dir_ / "crash.log";
  EXPECT_TRUE(append_file(log, "one\r\n"));
  EXPECT_TRUE(append_file(log, "two\r\n"));
  EXPECT_EQ(read_file(log), "one\r\ntwo\r\n");
  EXPECT_EQ(mode_of(log), 0600u);
  // A missing parent folder is reported by the return value, not by an exception.
  EXPECT_FALSE(append_file(dir_ / "missing" / "crash.log", "x"));
}

}  // namespace
}  // namespace pelmora::platform
