// The one check before the program deletes, opens or shows a path from
// yt-dlp's output: inside the job's folders, links resolved, or refused.
#include "platform/path_guard.h"

#include <gtest/gtest.h>

#include "platform/utf8_path.h"
#include "support/support.h"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The expected result for the row below that spells the download folder with a small first letter:
// there "загрузки" and "Загрузки" name one folder.
constexpr bool WINDOWS = true;
#else
// Here the two spellings are different folders, so the same row expects a refusal.
constexpr bool WINDOWS = false;
#endif

class PathGuard : public testing::Test {
 protected:
  // Only these three files exist at the start. Rows that name other paths test how a path not
  // there yet is judged.
  void SetUp() override {
    test::write_file(downloads / "a.mp4", "a");
    test::write_file(temp / "x.part", "x");
    test::write_file(other / "thesis.docx", "t");
  }

  // Declared before the three paths, because members are initialised in the order of declaration
  // and the paths are built from it.
  test::TempDir root;
  const fs::path downloads = root / from_utf8("Загрузки");
  // Lies below `downloads`, so a path in it is normally inside by way of either folder. Tests that
  // need to tell the two apart pass one of them alone.
  const fs::path temp = downloads / ".pelmora-tmp" / "0123456789ab";
  const fs::path other = root / "other";
};

TEST_F(PathGuard, TakesOnlyWhatLiesBelowAJobFolder) {
  struct Case {
    const char* name;
    fs::path path;
    bool inside;
  };
  // The rows with ".." begin with the download folder's own components and still leave it. In
  // "gone/../../other/x" the first ".." cancels "gone", the second leaves the download folder, and
  // the result is other/x beside it.
  const Case cases[] = {
      {"a file in the download folder", downloads / "a.mp4", true},
      {"a file not there yet, in a sub-folder", downloads / "Mix" / "001 - b.mp4", true},
      {"a file in the temporary folder", temp / "x.part", true},
      {"a point in between", downloads / "." / "a.mp4", true},
      {"a name that merely begins with two points", downloads / "..a.mp4", true},
      {"the download folder itself", downloads, false},
      {"the download folder with a point", downloads / ".", false},
      {"a file elsewhere", other / "thesis.docx", false},
      {"up and out by ..", downloads / ".." / "other" / "thesis.docx", false},
      {"up and out through a folder not there", downloads / "gone" / ".." / ".." / "other" / "x", false},
      {"a folder whose name begins like the download folder's", root / from_utf8("Загрузки-2") / "a.mp4",
       false},
      {"the folder above", root.path(), false},
      {"the file system's root", downloads.root_path(), false},
      {"nothing", fs::path(), false},
      {"a name of another letter case", root / from_utf8("загрузки") / "a.mp4", WINDOWS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lies_inside(c.path, {downloads, temp}), c.inside) << to_utf8(c.path);
  }
  // Folders left empty count for nothing.
  EXPECT_FALSE(lies_inside(downloads / "a.mp4", {fs::path(), fs::path()}));
  // An empty entry is skipped, and the folder after it still counts.
  EXPECT_TRUE(lies_inside(temp / "x.part", {fs::path(), temp}));
}

#ifndef _WIN32
// Wine cannot make links: these run on POSIX only.
TEST_F(PathGuard, FollowsLinksToWhereTheyLead) {
  fs::create_directory_symlink(other, downloads / "out");
  fs::create_symlink(other / "thesis.docx", downloads / "thesis.mp4");
  fs::create_symlink(other / "nothing", downloads / "dangling.mp4");
  // The link is made before its target, which a symlink allows. "Mix" exists by the time the rows
  // are checked, so the link does not dangle.
  fs::create_directory_symlink(downloads / "Mix", downloads / "inner");
  fs::create_directories(downloads / "Mix");
  // For the row with ".." after a link: "out" leads to other, ".." from there is the root, and the
  // path ends at this file. Cancelling "out/.." as text would give a path inside the download
  // folder.
  test::write_file(other / "a.mp4", "o");
  const fs::path linked_downloads = root / "linked";
  fs::create_directory_symlink(downloads, linked_downloads);

  struct Case {
    const char* name;
    fs::path path;
    // The last two rows leave `temp_folder` empty, so only the download folder can give the match.
    fs::path download_folder, temp_folder;
    bool inside;
  };
  const Case cases[] = {
      {"a folder link pointing out", downloads / "out" / "thesis.docx", downloads, temp, false},
      {"a file link pointing out", downloads / "thesis.mp4", downloads, temp, false},
      {"a link pointing nowhere", downloads / "dangling.mp4", downloads, temp, false},
      {"below a link pointing nowhere", downloads / "dangling.mp4" / "x", downloads, temp, false},
      {".. after a link goes up from its target", downloads / "out" / ".." / "other" / "a.mp4", downloads,
       temp, false},
      {"a link that stays inside", downloads / "inner" / "c.mp4", downloads, temp, true},
      {"a download folder reached through a link", downloads / "a.mp4", linked_downloads, {}, true},
      {"a link to the download folder", linked_downloads / "a.mp4", downloads, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lies_inside(c.path, {c.download_folder, c.temp_folder}), c.inside) << c.path;
  }
}

TEST_F(PathGuard, ATemporaryFolderThatIsALinkCountsWhereItLeads) {
  // The ".pelmora-tmp" folder replaced by a link: the temporary folder is
  // where the link leads, and a path that names it through the link is in it
  // there; the download folder does not reach that far.
  fs::remove_all(downloads / ".pelmora-tmp");
  fs::create_directories(other / "tmp" / "0123456789ab");
  fs::create_directory_symlink(other / "tmp", downloads / ".pelmora-tmp");
  // The path resolves to other/tmp/0123456789ab/x.part, which is outside the download folder
  // although its text begins with it.
  EXPECT_FALSE(lies_inside(temp / "x.part", {downloads}));
  EXPECT_TRUE(lies_inside(temp / "x.part", {downloads, temp}));
  // Taking in the link's target does not take in the folders above it.
  EXPECT_FALSE(lies_inside(other / "thesis.docx", {downloads, temp}));
}
#endif

}  // namespace
}  // namespace pelmora::platform
