// What the window says about a download is what happened on disk: files of
// one name from different addresses, a repeated download, a link that is
// only a playlist, removing and closing, and two windows given one link.
// The real yt-dlp and ffmpeg against media served from 127.0.0.1, under real
// input on a private display with a window manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/placement.h"
#include "engine/temp_dirs.h"
#include "gui/app_test_support.h"
#include "platform/folder_lock.h"
#include "support/desktop.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using testing::ElementsAre;
using testing::HasSubstr;

class AppTruth : public testing::Test {
 protected:
  // One display for the program: Tk keeps its connection to it.
  static void SetUpTestSuite() { desk_ = new test::PrivateDesktop(/*window_manager=*/true); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }

  void start(int parallel = 2, bool playlist = false) {
    folders.write_settings(parallel, "900x700+20+20");
    if (playlist) {
      Settings settings = load_settings(folders.settings());
      settings.options.playlist = true;
      save_settings(settings, folders.settings());
    }
    app = std::make_unique<App>(tk, folders.paths());
    dialogs = std::make_unique<test::Dialogs>(tk);
    ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).root().mapped(); }));
    ASSERT_TRUE(test::wait_for_engine_check(tk, *app));
    test::settle(tk);
  }
  void TearDown() override {
    if (app) test::stop_all_jobs(*app);
    if (dialogs) {
      for (const auto& d : dialogs->seen) ADD_FAILURE() << "unexpected dialog: " << d.message;
      for (const auto& f : dialogs->failures) ADD_FAILURE() << f;
    }
    dialogs.reset();
    app.reset();
  }

  bool wait_for(const Job& job, std::string_view state, std::chrono::milliseconds limit = 120s) {
    return test::wait_until(
        tk, [&] { return job.state == state; }, limit);
  }
  Job& last_job() {
    Job* last = nullptr;
    for (Job& j : test::probe(*app).jobs()) last = &j;
    return *last;
  }
  // Clicks the middle of `w` once it is on the screen: the list places a
  // card added a moment ago only once it knows its own size.
  void click(const tk::Window& w, const std::string& button = "1") {
    ASSERT_TRUE(test::wait_until(tk, [&] { return w.mapped(); })) << w.path();
    test::settle(tk);
    test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                   std::to_string(w.rooty() + w.height() / 2), "click", button});
  }
  // Opens the card's menu with a right click and chooses the entry `label`.
  void choose(Job& j, const std::string& label) {
    click(j.card->title.window(), "3");
    const tk::Window menu(tk, ".card_menu");
    ASSERT_TRUE(test::wait_until(tk, [&] { return menu.exists() && menu.mapped(); }));
    long long index = -1;
    for (long long i = 0, last = menu.call("index", "end").to_int(); i <= last; ++i)
      if (menu.call("type", i).str() != "separator" && menu.call("entrycget", i, "-label").str() == label)
        index = i;
    ASSERT_GE(index, 0) << label;
    const int y = menu.rooty() + static_cast<int>(menu.call("yposition", index).to_int()) + 5;
    test::xdotool({"mousemove", std::to_string(menu.rootx() + 20), std::to_string(y), "click", "1"});
    ASSERT_TRUE(test::wait_until(tk, [&] { return !menu.mapped(); }));
  }
  // With PELMORA_SCREENSHOTS set to a folder (scripts/screenshots sets it),
  // the screen goes into "{folder}/{name}.png".
  static void shot(const std::string& name) {
    const char* folder = std::getenv("PELMORA_SCREENSHOTS");
    if (!folder || !*folder) return;
    test::run({"import", "-window", "root", (fs::path(folder) / (name + ".png")).string()});
  }
  // The media files in the download folder (the program's own folders left
  // out), by name.
  std::set<std::string> saved() {
    std::set<std::string> names;
    for (const fs::path& f : test::files_under(folders.downloads()))
      if (f.parent_path() == folders.downloads()) names.insert(f.filename().string());
    return names;
  }

  static inline test::PrivateDesktop* desk_ = nullptr;
  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

TEST_F(AppTruth, AnotherAddressWhoseNameIsTakenIsSavedUnderAFreeNameAndOnlyTheSameOneIsThereAlready) {
  test::TempDir site;
  fs::copy_file(test::app_media() / "clip.mp4", site / "clip.mp4");
  fs::create_directories(site / "other");
  fs::copy_file(test::app_media() / "big.mp4", site / "other" / "clip.mp4");
  LocalServer server(ServerConfig{.root = site.path()});
  start();

  test::add_links(*app, server.url("/clip.mp4"));
  Job& first = last_job();
  ASSERT_TRUE(wait_for(first, DONE)) << test::status_of(first);

  test::add_links(*app, server.url("/other/clip.mp4"));
  Job& other = last_job();
  ASSERT_TRUE(wait_for(other, DONE)) << test::status_of(other);
  EXPECT_EQ(test::status_of(other), "Готово");
  const fs::path free_name = folders.downloads() / "clip [clip] (2).mp4";
  ASSERT_THAT(other.progress.files, ElementsAre(free_name.string()));
  EXPECT_EQ(test::stream_hashes(free_name), test::stream_hashes(site / "other" / "clip.mp4"));
  EXPECT_EQ(test::stream_hashes(folders.downloads() / "clip [clip].mp4"),
            test::stream_hashes(site / "clip.mp4"));

  // The same address again is there already, under its own name.
  test::add_links(*app, server.url("/clip.mp4"));
  Job& again = last_job();
  ASSERT_NE(&again, &first);
  ASSERT_TRUE(wait_for(again, DONE)) << test::status_of(again);
  EXPECT_EQ(test::status_of(again), "Уже было скачано");
  EXPECT_THAT(again.progress.files, ElementsAre((folders.downloads() / "clip [clip].mp4").string()));
  EXPECT_EQ(saved(), (std::set<std::string>{"clip [clip].mp4", "clip [clip] (2).mp4"}));
}

// A feed whose entries are named as those of another feed saved before:
// the entries from other addresses are saved under free names, the one from
// the same address is there already, and the job has every entry's file.
TEST_F(AppTruth, PlaylistEntriesWhoseNamesAreTakenAreSavedUnderFreeNames) {
  test::TempDir site;
  for (const char* name : {"clip.mp4", "c1.mp4", "c2.mp4"})
    fs::copy_file(test::app_media() / name, site / name);
  fs::copy_file(test::app_media() / "big.mp4", site / "b1.mp4");
  fs::copy_file(test::app_media() / "big2.mp4", site / "b3.mp4");
  LocalServer server(ServerConfig{.root = site.path()});
  // The same channel, titles and ids; the entries' media from `files`.
  auto feed = [&](const std::string& name, const std::array<std::string, 3>& files) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Mix</title><link>" +
        server.url("/") + "</link><description>d</description>\n";
    const char* titles[] = {"First", "Second", "Third"};
    for (int i = 0; i < 3; ++i)
      xml += "<item><title>" + std::string(titles[i]) + "</title><guid>a" + std::to_string(i + 1) +
             "</guid><enclosure url=\"" + server.url("/" + files[i]) + "\" type=\"video/mp4\"/></item>\n";
    test::write_file(site / name, xml + "</channel></rss>\n");
  };
  feed("one.xml", {"clip.mp4", "c1.mp4", "c2.mp4"});
  feed("two.xml", {"b1.mp4", "c1.mp4", "b3.mp4"});
  start(2, /*playlist=*/true);
  const fs::path mix = folders.downloads() / "Mix";
  const fs::path first = mix / "001 - First [a1].mp4", second = mix / "002 - Second [a2].mp4",
                 third = mix / "003 - Third [a3].mp4";

  test::add_links(*app, server.url("/one.xml"));
  Job& one = last_job();
  ASSERT_TRUE(wait_for(one, DONE)) << test::status_of(one);
  ASSERT_THAT(one.progress.files, ElementsAre(first.string(), second.string(), third.string()));
  std::map<fs::path, std::optional<std::string>> sources;
  for (const fs::path& f : {first, second, third}) sources[f] = recorded_source(f);

  test::add_links(*app, server.url("/two.xml"));
  Job& two = last_job();
  ASSERT_TRUE(wait_for(two, DONE)) << test::status_of(two);
  EXPECT_EQ(test::status_of(two), "Готово, файлов: 3");
  EXPECT_TRUE(two.progress.errors.empty()) << two.progress.errors.front();
  const fs::path first2 = mix / "001 - First [a1] (2).mp4", third2 = mix / "003 - Third [a3] (2).mp4";
  EXPECT_THAT(two.progress.files,
              testing::UnorderedElementsAre(second.string(), first2.string(), third2.string()));
  EXPECT_EQ(test::stream_hashes(first2), test::stream_hashes(site / "b1.mp4"));
  EXPECT_EQ(test::stream_hashes(third2), test::stream_hashes(site / "b3.mp4"));
  EXPECT_EQ(test::stream_hashes(first), test::stream_hashes(site / "clip.mp4"));
  EXPECT_EQ(test::stream_hashes(third), test::stream_hashes(site / "c2.mp4"));
  // Each new file knows where it came from; the entry from the same address
  // is still the first feed's file, and the same address as before.
  ASSERT_TRUE(recorded_source(first2));
  EXPECT_THAT(*recorded_source(first2), HasSubstr("/b1.mp4"));
  ASSERT_TRUE(recorded_source(third2));
  EXPECT_THAT(*recorded_source(third2), HasSubstr("/b3.mp4"));
  EXPECT_EQ(recorded_source(second), sources[second]);
  std::set<std::string> names;
  for (const fs::path& f : test::files_under(mix))
    if (f.parent_path() == mix) names.insert(f.filename().string());
  EXPECT_EQ(names,
            (std::set<std::string>{"001 - First [a1].mp4", "002 - Second [a2].mp4", "003 - Third [a3].mp4",
                                   "001 - First [a1] (2).mp4", "003 - Third [a3] (2).mp4"}));
  // Only the taken entries ran again.
  EXPECT_THAT(std::vector<std::string>(two.log.entries().begin(), two.log.entries().end()),
              testing::Contains(HasSubstr("(элементы 1,3)")));
}

TEST_F(AppTruth, FiveAddressesWithOneNameGiveFiveFiles) {
  test::TempDir site;
  fs::copy_file(test::app_media() / "clip.mp4", site / "small.mp4");
  // Two downloads run at a time, each about a second long: both find the
  // name free when they start, and the second finishes into a taken name.
  LocalServer server(ServerConfig{.root = site.path(), .rate = 25000});
  start(/*parallel=*/2);
  std::string text;
  for (int n = 1; n <= 5; ++n) text += server.url("/small.mp4?n=" + std::to_string(n)) + "\n";
  test::add_links(*app, text);
  ASSERT_EQ(test::probe(*app).jobs().size(), 5u);
  ASSERT_TRUE(test::wait_until(
      tk,
      [&] {
        for (const Job& j : test::probe(*app).jobs())
          if (j.state != DONE && j.state != FAILED) return false;
        return true;
      },
      180s));
  std::set<std::string> files;
  for (const Job& j : test::probe(*app).jobs()) {
    const std::string log = testing::PrintToString(j.log.entries());
    EXPECT_EQ(j.state, DONE) << j.iid << log;
    EXPECT_EQ(test::status_of(j), "Готово") << j.iid << log;
    ASSERT_EQ(j.progress.files.size(), 1u) << j.iid;
    files.insert(j.progress.files[0]);
    // Each file knows the address it came from.
    EXPECT_EQ(recorded_source(j.progress.files[0]), j.url) << j.iid;
  }
  EXPECT_EQ(files.size(), 5u);
  EXPECT_EQ(saved(),
            (std::set<std::string>{"small [small].mp4", "small [small] (2).mp4", "small [small] (3).mp4",
                                   "small [small] (4).mp4", "small [small] (5).mp4"}));
}

TEST_F(AppTruth, DownloadingADoneJobAgainReplacesItsFileOnlyOnceTheNewOneIsComplete) {
  const auto size = static_cast<long long>(fs::file_size(test::app_media() / "big.mp4"));
  // About three seconds for the file.
  LocalServer server(ServerConfig{.root = test::app_media(), .rate = 25000});
  start();
  test::add_links(*app, server.url("/big.mp4"));
  Job& job = last_job();
  ASSERT_TRUE(wait_for(job, DONE)) << test::status_of(job);
  const fs::path file = folders.downloads() / "big [big].mp4";
  ASSERT_THAT(job.progress.files, ElementsAre(file.string()));
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const std::size_t requests = server.requests().size();

  choose(job, "Продолжить / скачать заново");
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.state == RUNNING && job.progress.fraction && *job.progress.fraction > 0.2; }, 60s))
      << test::status_of(job);
  // Meanwhile the old file is there, whole and untouched.
  struct stat during {};
  ASSERT_EQ(::stat(file.c_str(), &during), 0);
  EXPECT_EQ(during.st_ino, before.st_ino);
  EXPECT_EQ(during.st_size, before.st_size);

  ASSERT_TRUE(wait_for(job, DONE)) << test::status_of(job);
  EXPECT_EQ(test::status_of(job), "Готово");
  EXPECT_THAT(job.progress.files, ElementsAre(file.string()));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(test::stream_hashes(file), test::stream_hashes(test::app_media() / "big.mp4"));
  EXPECT_EQ(saved(), std::set<std::string>{"big [big].mp4"});
  // The whole file came again.
  long long sent = 0;
  const std::vector<test::ServerRequest> all = server.requests();
  for (std::size_t i = requests; i < all.size(); ++i)
    if (all[i].target == "/big.mp4" && all[i].method == "GET") sent += all[i].sent;
  EXPECT_GE(sent, size);
  ASSERT_TRUE(job.temp_dir);
  EXPECT_FALSE(fs::exists(*job.temp_dir));
}

// A link that is only a playlist, with "Весь плейлист" off: its entries are
// listed, nothing is downloaded, the card says what the link is, and its
// button downloads the whole playlist with one click.
TEST_F(AppTruth, APlaylistLinkWithTheSwitchOffDownloadsNothingAndOffersTheWholePlaylist) {
  test::TempDir site;
  fs::copy_file(test::app_media() / "clip.mp4", site / "clip.mp4");
  fs::copy_file(test::app_media() / "c1.mp4", site / "c1.mp4");
  LocalServer server(ServerConfig{.root = site.path()});
  test::write_file(
      site / "feed.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Mix</title>"
      "<link>" +
          server.url("/") +
          "</link><description>d</description>\n"
          "<item><title>First</title><guid>a1</guid><enclosure url=\"" +
          server.url("/clip.mp4") +
          "\" type=\"video/mp4\"/></item>\n"
          "<item><title>Second</title><guid>a2</guid><enclosure url=\"" +
          server.url("/c1.mp4") + "\" type=\"video/mp4\"/></item>\n</channel></rss>\n");
  start();
  ASSERT_FALSE(test::probe(*app).settings().options.playlist);
  test::add_links(*app, server.url("/feed.xml"));
  Job& job = last_job();
  ASSERT_TRUE(wait_for(job, FAILED)) << test::status_of(job);
  EXPECT_EQ(test::status_of(job), "Это плейлист: 2 видео. Включите «Весь плейлист», чтобы скачать его.");
  EXPECT_EQ(job.card->primary_tip.text, "Скачать весь плейлист");
  EXPECT_TRUE(test::files_under(folders.downloads()).empty());
  test::settle(tk);
  shot("playlist-message");
  for (const test::ServerRequest& r : server.requests()) EXPECT_EQ(r.target, "/feed.xml");

  click(job.card->primary_button);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.state != FAILED; }, 30s));
  ASSERT_TRUE(wait_for(job, DONE)) << test::status_of(job);
  EXPECT_EQ(test::status_of(job), "Готово, файлов: 2");
  EXPECT_TRUE(fs::is_regular_file(folders.downloads() / "Mix" / "001 - First [a1].mp4"));
  EXPECT_TRUE(fs::is_regular_file(folders.downloads() / "Mix" / "002 - Second [a2].mp4"));
  // The switch of the window stays as the user left it.
  EXPECT_FALSE(test::probe(*app).settings().options.playlist);
}

TEST_F(AppTruth, TheRemoveButtonAsksBeforeItDeletesWhatWasDownloaded) {
  LocalServer server(ServerConfig{.root = test::app_media(), .rate = 15000});
  start(/*parallel=*/1);
  dialogs->press = [this, first = true](const tk::Window& button) mutable {
    if (first && std::getenv("PELMORA_SCREENSHOTS")) {
      tk.call("update");
      shot("removal-question");
    }
    first = false;
    click(button);
  };
  dialogs->answers = {2, 1, 1};
  test::add_links(*app, server.url("/big.mp4") + "\n" + server.url("/big2.mp4"));
  Job& running = *test::job_of(*app, 1);
  Job& queued = *test::job_of(*app, 2);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return running.progress.fraction && *running.progress.fraction > 0.05; }, 60s));
  const std::string temp = *running.temp_dir;
  const fs::path part = fs::path(temp) / "big [big].mp4.part";

  // "Отмена": nothing changes.
  click(running.card->remove_button);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return dialogs->seen.size() == 1; }, 30s));
  ASSERT_TRUE(test::wait_until(tk, [&] { return !tk.window_exists(".dialog1"); }));
  EXPECT_EQ(dialogs->seen[0].title, "Pelmora");
  EXPECT_EQ(dialogs->seen[0].message, "Удалить загрузку? Скачанная часть будет удалена.");
  EXPECT_THAT(dialogs->seen[0].buttons, ElementsAre("Удалить", "Отмена"));
  test::settle(tk);
  EXPECT_EQ(test::job_of(*app, 1), &running);
  EXPECT_EQ(running.state, RUNNING);
  EXPECT_FALSE(running.removing);

  // Stopped with its pieces kept: the same question, and "Удалить" deletes
  // them.
  running.card->primary_button.call("invoke");
  ASSERT_TRUE(wait_for(running, STOPPED, 30s));
  ASSERT_TRUE(fs::is_regular_file(part));
  // The queued job took the place; it has nothing of its own yet.
  queued.card->primary_button.call("invoke");
  ASSERT_TRUE(wait_for(queued, STOPPED, 30s));
  click(running.card->remove_button);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::job_of(*app, 1) == nullptr; }, 30s));
  ASSERT_EQ(dialogs->seen.size(), 2u);
  EXPECT_EQ(dialogs->seen[1].message, "Удалить загрузку? Скачанная часть будет удалена.");
  EXPECT_FALSE(fs::exists(temp));
  dialogs->seen.clear();
}

TEST_F(AppTruth, RemovingWhatHoldsNothingDownloadedAsksNothing) {
  ServerConfig config{.root = test::app_media()};
  config.routes["/hold"] = {.stall = true};
  LocalServer server(config);
  start(/*parallel=*/1);
  test::add_links(*app, server.url("/hold?1") + "\n" + server.url("/hold?2"));
  Job& queued = *test::job_of(*app, 2);
  ASSERT_EQ(queued.state, QUEUED);
  click(queued.card->remove_button);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::job_of(*app, 2) == nullptr; }, 30s));
  EXPECT_TRUE(dialogs->seen.empty());
}

// The closing question follows the downloads while it is open, says what
// waits in the queue, and once nothing runs any more it closes and the
// window goes, as the user asked.
TEST_F(AppTruth, TheClosingQuestionFollowsTheDownloadsAndClosesWhenNoneRuns) {
  LocalServer server(ServerConfig{.root = test::app_media(), .rate = 20000});
  start(/*parallel=*/2);
  dialogs.reset();  // this question is watched, not answered
  // The first ends well before the second, which ends well before the third.
  test::add_links(*app,
                  server.url("/c1.mp4") + "\n" + server.url("/big.mp4") + "\n" + server.url("/big2.mp4"));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::job_of(*app, 1)->progress.fraction.has_value(); }, 60s));
  ASSERT_EQ(test::job_of(*app, 3)->state, QUEUED);

  // The dialog's message, looked at by a timer: while the question is open
  // only timers run.
  struct Watch {
    tk::Interp& tk;
    std::vector<std::string> messages;
    tk::Timer timer;
    void look() {
      if (tk.window_exists(".dialog1.inner.message")) {
        const std::string m = tk.call(".dialog1.inner.message", "cget", "-text").str();
        if (messages.empty() || messages.back() != m) messages.push_back(m);
      }
      timer = tk.after(10ms, [this] { look(); });
    }
    ~Watch() { tk.cancel(timer); }
  } watch{tk, {}, {}};
  watch.look();
  ASSERT_EQ(test::wmctrl({"-c", "Pelmora"}), 0);
  bool closed = false;
  ASSERT_TRUE(test::wait_until(
      tk,
      [&] {
        try {
          closed = !tk.window_exists(".");
        } catch (const tk::TclError&) {
          closed = true;
        }
        return closed;
      },
      120s));
  const std::string tail =
      ". Прервать и выйти?\n\nЧтобы продолжить позже, добавьте те же ссылки с теми же настройками.";
  EXPECT_THAT(watch.messages, ElementsAre("Идёт загрузок: 2, и в очереди: 1 — они не сохранятся" + tail,
                                          "Идёт загрузок: 2" + tail, "Идёт загрузок: 1" + tail));
  // Every download ended on its own: nothing was cut short.
  for (const char* name : {"c1 [c1].mp4", "big [big].mp4", "big2 [big2].mp4"})
    EXPECT_TRUE(fs::is_regular_file(folders.downloads() / name)) << name;
  app.reset();
}

// Another window of the program downloads the same link: it holds the
// job's temporary folder, so this window starts no yt-dlp for it, says so on
// the card, and leaves the other window's pieces alone.
TEST_F(AppTruth, ALinkThatAnotherWindowDownloadsSaysSoAndTouchesNothing) {
  LocalServer server(ServerConfig{.root = test::app_media()});
  start();
  dialogs->answers = {1};
  const std::string url = server.url("/clip.mp4");
  const fs::path temp = job_temp_dir(url, test::probe(*app).settings().options);
  std::unique_ptr<platform::FolderLock> other;
  ASSERT_EQ(platform::FolderLock::take(temp, other), platform::FolderLock::Result::held);
  test::write_file(temp / "clip [clip].mp4.part", "the other window's piece");
  // A second link the other window downloads too waits beside the first.
  const std::string second_url = server.url("/clip.mp4?second");
  std::unique_ptr<platform::FolderLock> other_second;
  ASSERT_EQ(platform::FolderLock::take(job_temp_dir(second_url, test::probe(*app).settings().options),
                                       other_second),
            platform::FolderLock::Result::held);

  test::add_links(*app, url + " " + second_url);
  Job& job = *test::job_of(*app, 1);
  Job& second = last_job();
  ASSERT_TRUE(wait_for(job, FAILED, 30s)) << test::status_of(job);
  ASSERT_TRUE(wait_for(second, FAILED, 30s)) << test::status_of(second);
  EXPECT_EQ(test::status_of(job), "Эта ссылка уже скачивается в другом окне Pelmora");
  EXPECT_EQ(test::status_of(second), "Эта ссылка уже скачивается в другом окне Pelmora");
  EXPECT_LT(tk.call("after", "info").to_list().size(), 10u) << "the waits left timers behind";
  EXPECT_EQ(test::count_ytdlp(test::descendants()), 0);
  EXPECT_TRUE(server.requests().empty());

  // Removing the card deletes nothing of the other window's.
  click(job.card->remove_button);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::probe(*app).jobs().size() == 1; }, 30s));
  click(second.card->remove_button);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::probe(*app).jobs().empty(); }, 30s));
  dialogs->seen.clear();
  EXPECT_EQ(test::read_file(temp / "clip [clip].mp4.part"), "the other window's piece");

  // Once the other window is gone, the link downloads here.
  other.reset();
  fs::remove(temp / "clip [clip].mp4.part");
  test::add_links(*app, url);
  Job& again = last_job();
  ASSERT_TRUE(wait_for(again, DONE)) << test::status_of(again);
  EXPECT_TRUE(fs::is_regular_file(folders.downloads() / "clip [clip].mp4"));
}

}  // namespace
}  // namespace pelmora
