// The fixes with the real yt-dlp against a server on 127.0.0.1, under real
// input on a private display: a job that failed for want of the network runs
// again by itself once its site answers, and a download folder on a small
// file system of its own (a tmpfs of a few megabytes, mounted by the test)
// goes through the free-space hold, the size check, a disk that fills up
// and the move to another folder, which continues from the partial data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/error_hints.h"
#include "engine/temp_dirs.h"
#include "gui/app_test_support.h"
#include "platform/child_posix.h"
#include "support/desktop.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ContainsRegex;
using testing::HasSubstr;

class AppFixesReal : public testing::Test {
 protected:
  static void SetUpTestSuite() { desk_ = new test::PrivateDesktop(/*window_manager=*/true); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }
  void TearDown() override {
    if (!chooser_.id.empty()) tk.cancel(chooser_);
    if (app) test::stop_all_jobs(*app);
    app.reset();
  }
  void start(const fs::path& folder) {
    test::require_tool("yt-dlp");
    Settings s;
    s.options.folder = folder.string();
    s.parallel = 1;
    save_settings(s, folders.settings());
    app = std::make_unique<App>(tk, folders.paths());
    ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).root().mapped(); }));
    test::settle(tk);
  }
  std::string fix_shown(const Job& job, int index) {
    if (!job.card) return "";
    const tk::Window& button = job.card->fix_buttons[static_cast<std::size_t>(index)];
    return button.mapped() ? button.cget("-text").str() : "";
  }
  void click_fix(const Job& job, int index) {
    ASSERT_TRUE(job.card);
    test::settle(tk);
    const tk::Window& w = job.card->fix_buttons[static_cast<std::size_t>(index)];
    test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                   std::to_string(w.rooty() + w.height() / 2), "click", "1"});
  }
  // With PELMORA_SCREENSHOTS set to a folder (scripts/screenshots sets it),
  // the screen goes into "{folder}/{name}.png".
  void shot(const std::string& name) {
    const char* folder = std::getenv("PELMORA_SCREENSHOTS");
    if (!folder || !*folder) return;
    test::settle(tk);
    test::run({"import", "-window", "root", (fs::path(folder) / (name + ".png")).string()});
  }
  bool log_has(const Job& job, const std::string& text) {
    for (const std::string& line : job.log.entries())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Answers the next folder chooser with `text` (see app_fixes_x11_gui_test).
  void answer_chooser(const std::string& text) {
    chooser_ = tk.after(100ms, [this, text] {
      const std::string path = ".__tk_choosedir", focus = tk.call("focus").str();
      const bool shown = tk.window_exists(path) && tk.call("winfo", "viewable", path).to_bool() &&
                         focus.starts_with(path) && tk.call("winfo", "class", focus).str().ends_with("Entry");
      if (!shown && returns_ == 0) return answer_chooser(text);
      if (!shown) return;
      if (returns_ == 0) {
        test::xdotool({"key", "--clearmodifiers", "End", "shift+Home", "BackSpace"});
        test::xdotool({"type", "--delay", "5", text});
      }
      if (returns_ < 2) {
        test::xdotool({"key", "Return"});
        ++returns_;
      }
      answer_chooser(text);
    });
  }

  static test::PrivateDesktop* desk_;
  tk::Interp tk;
  test::AppFolders folders;
  std::unique_ptr<App> app;
  tk::Timer chooser_;
  int returns_ = 0;
};
test::PrivateDesktop* AppFixesReal::desk_ = nullptr;

// The link's server is down: the job fails with the network hint and its
// "Повторить"; once a server answers on that port, the job runs again by
// itself at the next check (at most every ten seconds) and finishes.
TEST_F(AppFixesReal, AJobRunsAgainOnceItsSiteAnswers) {
  int port = 0;
  {
    test::LocalServer probe;
    port = probe.port();
  }  // closed now: nothing listens on the port
  fs::create_directories(folders.downloads());
  start(folders.downloads());
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/clip.mp4";
  test::add_links(*app, url);
  Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.state == FAILED && fix_shown(job, 0) == "Повторить"; }, 60s))
      << job.state << " " << job.hint;
  EXPECT_EQ(job.fix, HintFix::retry);
  // A server on the same port, as a network that came back.
  int error = 0;
  auto server = platform::Child::spawn({"/usr/bin/python3", "-m", "http.server", std::to_string(port),
                                        "--bind", "127.0.0.1", "--directory", test::app_media().string()},
                                       {}, error);
  ASSERT_TRUE(server);
  const auto back = std::chrono::steady_clock::now();
  EXPECT_TRUE(test::wait_until(
      tk, [&] { return job.state == DONE; }, 60s))
      << job.state << " " << job.hint;
  // The next check came within its ten seconds, and the run took the rest.
  EXPECT_LT(std::chrono::steady_clock::now() - back, 40s);
  EXPECT_TRUE(log_has(job, "Сайт снова отвечает: повтор."));
  EXPECT_TRUE(fs::exists(folders.downloads() / "clip [clip].mp4"));
  server->kill_tree();
  server->wait();
}

// A tmpfs of a few megabytes, mounted for the test and removed with it.
class SmallDisk {
 public:
  explicit SmallDisk(int megabytes) {
    fs::create_directories(dir_ / "mnt");
    mounted_ = test::run({"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(megabytes) + "m", "tmpfs",
                          (dir_ / "mnt").string()}) == 0;
  }
  ~SmallDisk() {
    if (mounted_) test::run({"umount", "-l", (dir_ / "mnt").string()});
  }
  bool mounted() const { return mounted_; }
  fs::path path() const { return dir_ / "mnt"; }

 private:
  test::TempDir dir_;
  bool mounted_ = false;
};

TEST_F(AppFixesReal, ASmallDiskHoldsStopsFillsAndMovesWithThePartialData) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting the small file system needs root";
  SmallDisk disk(4);
  ASSERT_TRUE(disk.mounted()) << "mount -t tmpfs failed";
  // A six-megabyte video: the clip and then padding, which players ignore.
  test::TempDir site;
  fs::copy_file(test::app_media() / "clip.mp4", site / "big.mp4");
  {
    std::ofstream out(site / "big.mp4", std::ios::binary | std::ios::app);
    const std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 6; ++i) out << zeros;
  }
  test::LocalServer server(test::ServerConfig{.root = site.path(), .rate = 3000000});
  start(disk.path());

  // Before the start: the folder has less than 200 MB free.
  test::add_links(*app, server.url("/big.mp4"));
  Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.state == STOPPED && fix_shown(job, 1) == "Всё равно скачать"; }, 20s))
      << job.state << " " << job.hint;
  EXPECT_THAT(test::status_of(job), ContainsRegex("^Мало места: свободно [34] МБ$"));
  EXPECT_EQ(fix_shown(job, 0), "Выбрать папку");

  // Anyway: once yt-dlp tells the size, it does not fit.
  click_fix(job, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.state == STOPPED && job.hint.starts_with("Не хватит места"); }, 60s))
      << job.state << " " << job.hint;
  EXPECT_THAT(test::status_of(job), ContainsRegex("^Не хватит места: нужно ~[67] МБ, свободно [34] МБ$"));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return fix_shown(job, 1) == "Всё равно скачать"; }, 10s));
  shot("free-space");

  // Anyway again: the disk fills up, the partial data stays.
  click_fix(job, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.state == FAILED && fix_shown(job, 0) == "Выбрать папку"; }, 60s))
      << job.state << " " << job.hint;
  EXPECT_EQ(job.hint, "На диске закончилось место.");
  // yt-dlp's own words for it, from this run.
  EXPECT_TRUE(log_has(job, "No space left on device"));
  EXPECT_EQ(fix_shown(job, 1), "");
  shot("fix-button");
  const fs::path old_temp = *job.temp_dir;
  std::uintmax_t partial = 0;
  for (const fs::path& f : test::files_under(old_temp))
    if (f.extension() == ".part") partial += fs::file_size(f);
  EXPECT_GT(partial, 0u);

  // Another folder: the job moves there with its partial data and continues.
  const fs::path other = folders.dir / "bigger disk";
  fs::create_directories(other);
  answer_chooser(other.string());
  click_fix(job, 0);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.state == DONE; }, 90s))
      << job.state << " " << job.hint;
  EXPECT_EQ(job.options.folder, other.string());
  EXPECT_TRUE(log_has(job, "Resuming download at byte")) << "the run began anew";
  const fs::path saved = other / "big [big].mp4";
  ASSERT_TRUE(fs::exists(saved));
  // The picture and sound of the served file (its metadata is the program's).
  EXPECT_EQ(test::stream_hashes(saved), test::stream_hashes(site / "big.mp4"));
  EXPECT_FALSE(fs::exists(old_temp));
}

}  // namespace
}  // namespace pelmora
