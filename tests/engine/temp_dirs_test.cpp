/*
 * Pins down how a job's temporary folder is named, removed and aged out, and how a half-written
 * working copy beside a finished file is deleted. The naming tests touch no disk: they build
 * options over a folder that is never created and compare the key text and the resulting path with
 * fixed values. The removal and cleanup tests work on real trees, and check what must survive as
 * well as what must go. Paths cross into the tested functions as UTF-8 strings, so they are
 * converted on the way in and, where the name is needed, on the way out.
 */
#include "engine/temp_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/temp_dirs_fixture.h"
#include "platform/utf8_path.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using platform::from_utf8;
using platform::to_utf8;
using test::TempDir;
using test::write_file;

// A download folder of this system's form, with a name outside ASCII, which
// the UTF-8 options text must carry unchanged. Nothing is created there.
fs::path downloads() { return fs::temp_directory_path() / "Загрузки"; }

// Sets the folder and the five format options; the cookie, proxy and speed fields keep their
// defaults, so a test that needs them sets them itself.
Options options(std::string quality, std::string container, bool h264, bool playlist, bool subtitles) {
  Options o;
  o.folder = to_utf8(downloads());
  o.quality = std::move(quality);
  o.container = std::move(container);
  o.prefer_h264 = h264;
  o.playlist = playlist;
  o.subtitles = subtitles;
  return o;
}

// The key is a JSON array of the link and five options, without the download folder. Changing its
// spacing, order or escaping would change the folder name, and a job would no longer find the
// pieces it left earlier.
TEST(JobTempDir, KeyTextAndName) {
  struct Case {
    std::string url;
    Options opts;
    std::string key, name;
  };
  const Case cases[] = {
      {"https://example.com/watch?v=abc", options("best", "mp4", true, false, false),
       R"(["https://example.com/watch?v=abc", "best", "mp4", true, false, false])", "358fb907b0f5"},
      {"https://example.com/watch?v=abc", options("mp3", "mp4", true, false, false),
       R"(["https://example.com/watch?v=abc", "mp3", "mp4", true, false, false])", "cdc6c0c7be6b"},
      {"https://example.com/watch?v=abc", options("1080", "mkv", false, true, true),
       R"(["https://example.com/watch?v=abc", "1080", "mkv", false, true, true])", "5b91c74a31b5"},
      {"https://example.com/видео", options("best", "mp4", true, false, false),
       R"(["https://example.com/\u0432\u0438\u0434\u0435\u043e", "best", "mp4", true, false, false])",
       "591ed1888058"},
      // Every escape of the writer's default form, as Python's json.dumps writes it.
      {"a\"b\\c\n\r\t\b\f\x01\x1f\x7f/é\U0001F600", options("best", "mp4", true, false, false),
       R"(["a\"b\\c\n\r\t\b\f\u0001\u001f\u007f/\u00e9\ud83d\ude00", "best", "mp4", true, false, false])",
       "4fa1626aeacc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(temp_dir_key(c.url, c.opts), c.key);
    // UTF-8, with the system's own separators.
    EXPECT_EQ(job_temp_dir(c.url, c.opts), to_utf8(downloads() / ".pelmora-tmp" / c.name));
  }
}

// Two jobs share a folder name exactly when link and format options agree, so a retry with another
// proxy or other cookies still lands in the same place.
TEST(JobTempDir, OnlyTheLinkAndTheFormatOptionsDecide) {
  const std::string url = "https://example.com/watch?v=abc";
  const Options base = options("best", "mp4", true, false, false);
  const fs::path name = from_utf8(job_temp_dir(url, base)).filename();
  EXPECT_EQ(job_temp_dir(url, base), job_temp_dir(url, Options(base)));

  Options same = base;
  same.cookies_browser = "firefox";
  same.cookies_file = to_utf8(fs::temp_directory_path() / "c.txt");
  same.proxy = "http://127.0.0.1:3128";
  same.speed_limit_mb = "2";
  EXPECT_EQ(job_temp_dir(url, same), job_temp_dir(url, base));
  Options elsewhere = base;
  const fs::path video = fs::temp_directory_path() / "video";
  elsewhere.folder = to_utf8(video);
  // The download folder moves the job folder but leaves its last component as it was.
  EXPECT_EQ(job_temp_dir(url, elsewhere), to_utf8(video / ".pelmora-tmp" / name));

  // Five copies of the base, each with one option changed, so a field dropped from the key makes
  // its own comparison fail.
  std::vector<Options> others(5, base);
  others[0].quality = "720";
  others[1].container = "mkv";
  others[2].prefer_h264 = false;
  others[3].playlist = true;
  others[4].subtitles = true;
  for (const Options& o : others) EXPECT_NE(job_temp_dir(url, o), job_temp_dir(url, base));
  // The link is taken as text: a trailing slash alone gives another folder.
  EXPECT_NE(job_temp_dir(url + "/", base), job_temp_dir(url, base));
}

TEST(RemoveTempDir, RemovesTheJobFolderThenItsParentOnlyWhenEmpty) {
  test::TempDirsFixture f;
  const fs::path a = f.job("aaaaaaaaaaaa"), b = f.job("bbbbbbbbbbbb");
  remove_temp_dir(to_utf8(a));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b / "sub" / "deeper" / "frag1"));
  // The second job still lies in the parent here, so the parent has to stay; it goes with the last
  // job below.
  EXPECT_TRUE(fs::is_directory(f.tmp));
  remove_temp_dir(to_utf8(b));
  EXPECT_FALSE(fs::exists(f.tmp));
  EXPECT_TRUE(fs::exists(f.downloads / "done.mp4"));
  // A folder that does not exist: nothing happens, nothing is reported.
  remove_temp_dir(to_utf8(f.tmp / "cccccccccccc"));
  EXPECT_TRUE(fs::is_directory(f.downloads));
}

TEST(RemoveInterruptedTempFile, DeletesTheWorkingCopyBesideTheTarget) {
  TempDir dir;
  struct Case {
    fs::path target;  // relative to dir
    fs::path copy;    // the working copy that must go
  };
  // The ".temp" goes before the last extension only: "[a.b] 720p.mkv" becomes "[a.b]
  // 720p.temp.mkv", the earlier dot being left alone. A name without an extension gets it at the
  // end.
  const Case cases[] = {
      {"Song [abc123] 1080p.mp4", "Song [abc123] 1080p.temp.mp4"},
      {"Song", "Song.temp"},
      {fs::path("Mix") / "007 - Song [a.b] 720p.mkv", fs::path("Mix") / "007 - Song [a.b] 720p.temp.mkv"},
      {from_utf8("Песня [x].m4a"), from_utf8("Песня [x].temp.m4a")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.target));
    // Target and copy hold different text, so the last check shows that the finished file was
    // neither deleted nor overwritten by the copy.
    write_file(dir / c.target, "final");
    write_file(dir / c.copy, "half");
    remove_interrupted_temp_file(to_utf8(dir / c.target));
    EXPECT_FALSE(fs::exists(dir / c.copy));
    EXPECT_EQ(test::read_file(dir / c.target), "final");
  }
}

TEST(RemoveInterruptedTempFile, OtherwiseDoesNothing) {
  TempDir dir;
  write_file(dir / "a.mp4", "final");
  // Differs from the working copy of a.mp4 by its extension alone, so a match on the stem would
  // wrongly delete it.
  write_file(dir / "a.temp.mkv", "other");
  fs::create_directory(dir / "b.temp.mp4");
  remove_interrupted_temp_file(std::nullopt);
  remove_interrupted_temp_file("");
  remove_interrupted_temp_file(to_utf8(dir / "a.mp4"));  // no a.temp.mp4
  remove_interrupted_temp_file(to_utf8(dir / "b.mp4"));  // a folder of that name stays
  // Even the parent folder is missing here, and the call must still return quietly.
  remove_interrupted_temp_file(to_utf8(dir / "gone" / "c.mp4"));
  EXPECT_TRUE(fs::exists(dir / "a.mp4"));
  EXPECT_TRUE(fs::exists(dir / "a.temp.mkv"));
  EXPECT_TRUE(fs::is_directory(dir / "b.temp.mp4"));
}

TEST(CleanupOldTemp, RemovesOnlyJobFoldersOlderThanTheLimit) {
  test::TempDirsFixture f;
  const auto now = fs::file_time_type::clock::now();
  const auto days = [&](int n) { return now - std::chrono::hours(24 * n); };
  const fs::path old_job = f.job("111111111111"), recent_job = f.job("222222222222");
  write_file(f.tmp / "stray-file", "x");
  // Ages are set after the folders are filled, since adding an entry would refresh a folder's
  // time. With the default limit, 15 days is too old and 13 is not; the stray file is far older
  // but is no folder, so it stays.
  test::set_last_write_time(old_job, days(15));
  test::set_last_write_time(recent_job, days(13));
  test::set_last_write_time(f.tmp / "stray-file", days(100));

  // An empty result means that the temporary folder was not refused, even though entries were left
  // in it.
  EXPECT_EQ(cleanup_old_temp(to_utf8(f.downloads)), std::nullopt);
  EXPECT_FALSE(fs::exists(old_job));
  EXPECT_TRUE(fs::exists(recent_job / "a.f0.mp4.part"));
  EXPECT_TRUE(fs::exists(f.tmp / "stray-file"));

  // A shorter limit takes the recent one too; the folder of job folders goes
  // once the last job folder has gone and nothing else lies in it.
  fs::remove(f.tmp / "stray-file");
  cleanup_old_temp(to_utf8(f.downloads), 10);
  EXPECT_FALSE(fs::exists(f.tmp));
  // No folder of job folders at all: nothing happens.
  EXPECT_EQ(cleanup_old_temp(to_utf8(f.downloads)), std::nullopt);
  EXPECT_EQ(cleanup_old_temp(to_utf8(f.dir / "missing")), std::nullopt);
  EXPECT_TRUE(fs::exists(f.downloads / "done.mp4"));
  // A file in the folder's place is not the program's folder.
  write_file(f.tmp, "a file");
  // The refused path comes back to the caller, and the file is left untouched.
  EXPECT_EQ(cleanup_old_temp(to_utf8(f.downloads)), to_utf8(f.tmp));
  EXPECT_EQ(test::read_file(f.tmp), "a file");
}

}  // namespace
}  // namespace pelmora
