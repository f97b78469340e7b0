// The per-job temporary folders against what Windows has instead of POSIX's
// links and permission bits: junctions, which any user may make, and a file
// held open without leave to delete it.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "engine/temp_dirs.h"
#include "engine/temp_dirs_fixture.h"
#include "platform/utf8_path.h"
#include "platform/wide_win32.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using platform::to_utf8;
using platform::UniqueHandle;

// The mount-point form of the reparse data (REPARSE_DATA_BUFFER of the
// driver headers, which user programs do not get).
struct MountPointData {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset, substitute_length, print_offset, print_length;
  wchar_t names[2 * MAX_PATH + 8];
};

// Makes `link` a junction to the folder `target`. False when the system
// refuses; `link` is then gone again.
bool make_junction(const fs::path& link, const fs::path& target) {
  const std::wstring print = fs::absolute(target).wstring();
  const std::wstring substitute = L"\\??\\" + print;
  if (substitute.size() + print.size() + 2 > std::size(MountPointData{}.names)) return false;
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  bool made = false;
  {
    UniqueHandle dir(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (dir) {
      MountPointData data{};
      data.tag = IO_REPARSE_TAG_MOUNT_POINT;
      data.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
      data.print_offset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
      data.print_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
      std::memcpy(data.names, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
      std::memcpy(data.names + substitute.size() + 1, print.c_str(), (print.size() + 1) * sizeof(wchar_t));
      // The four offsets and lengths, then both names with their ends.
      data.data_length =
          static_cast<WORD>(4 * sizeof(WORD) + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
      DWORD returned = 0;
      made = DeviceIoControl(dir.get(), FSCTL_SET_REPARSE_POINT, &data,
                             offsetof(MountPointData, substitute_offset) + data.data_length, nullptr, 0,
                             &returned, nullptr);
    }
  }
  // A system that pretends to succeed shows no reparse point afterwards.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  made = made && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

// Junctions for the test, or the reason to skip it under Wine, which cannot
// make them (Wine 8 refuses FSCTL_SET_REPARSE_POINT). On Windows a refusal
// fails the test.
#define MAKE_JUNCTION(link, target)                                                                  \
  do {                                                                                               \
    if (!make_junction(link, target)) {                                                              \
      if (test::running_under_wine()) GTEST_SKIP() << "Wine cannot make junctions (reparse points)"; \
      FAIL() << "cannot make the junction " << (link).string();                                      \
    }                                                                                                \
  } while (false)

TEST(RemoveTempDirWin32, NeverFollowsAJunctionOutOfTheFolder) {
  test::TempDirsFixture f;
  const fs::path a = f.job("aaaaaaaaaaaa");
  MAKE_JUNCTION(a / "link-to-folder", f.outside);
  // The job folder itself replaced by a junction.
  const fs::path b = f.tmp / "bbbbbbbbbbbb";
  fs::create_directories(f.tmp);
  MAKE_JUNCTION(b, f.outside);

  remove_temp_dir(to_utf8(a));
  remove_temp_dir(to_utf8(b));
  EXPECT_EQ(GetFileAttributesW(a.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(b.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(test::read_file(f.outside / "keep.txt"), "keep");
  EXPECT_FALSE(fs::exists(f.tmp));
}

TEST(RemoveTempDirWin32, AFileStillOpenStaysAndGoesOnceClosed) {
  test::TempDirsFixture f;
  const fs::path a = f.job("aaaaaaaaaaaa");
  const fs::path open = a / "sub" / "deeper" / "frag1";
  {
    // Opened as a downloader that still writes it: no leave to delete.
    UniqueHandle held(CreateFileW(open.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    remove_temp_dir(to_utf8(a));
    EXPECT_FALSE(fs::exists(a / "a.f0.mp4.part"));
    EXPECT_EQ(test::read_file(open), "frag");
    EXPECT_TRUE(fs::is_directory(f.tmp));
  }
  // A later removal takes what was left.
  remove_temp_dir(to_utf8(a));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(f.tmp));
}

TEST(CleanupOldTempWin32, AJunctionIsNeverFollowed) {
  test::TempDirsFixture f;
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 100);
  const fs::path old_job = f.job("111111111111");
  MAKE_JUNCTION(f.tmp / "333333333333", f.outside);
  test::set_last_write_time(old_job, long_ago);
  test::set_last_write_time(f.outside, long_ago);

  cleanup_old_temp(to_utf8(f.downloads));
  EXPECT_FALSE(fs::exists(old_job));
  // The junction itself may go with the old folders (the C runtime reports
  // it as a folder); what it points to never does.
  EXPECT_EQ(test::read_file(f.outside / "keep.txt"), "keep");
  EXPECT_TRUE(fs::exists(f.downloads / "done.mp4"));
}

// A ".pelmora-tmp" that is a junction leads into someone else's folder:
// neither the cleanup nor a job's removal reaches through it.
TEST(CleanupOldTempWin32, AJunctionInPlaceOfTheTempFolderIsRefused) {
  test::TempDirsFixture f;
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 100);
  const fs::path thesis = f.outside / "thesis";
  test::write_file(thesis / "chapter1.odt", "text");
  test::set_last_write_time(thesis, long_ago);
  MAKE_JUNCTION(f.tmp, f.outside);

  EXPECT_EQ(cleanup_old_temp(to_utf8(f.downloads)), to_utf8(f.tmp));
  remove_temp_dir(to_utf8(f.tmp / "thesis"));
  EXPECT_EQ(test::read_file(thesis / "chapter1.odt"), "text");
  EXPECT_EQ(test::read_file(f.outside / "keep.txt"), "keep");
}

}  // namespace
}  // namespace pelmora
