// The event pump and what it draws: the App on the test's own interpreter,
// events posted into its queue as the workers post them, and the cards, the
// covers and the queue summary read back from the window.
//
// The tests hold the queue still where they only look at the window: while
// yt-dlp updates itself nothing starts (the `_updating` flag), so jobs stay
// queued and their cards show what the posted events make of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/links.h"
#include "engine/ytdlp_args.h"
#include "gui/app_test_support.h"
#include "platform/process_task.h"
#include "support/hostile_texts.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using testing::ElementsAre;

class AppPump : public testing::Test {
 protected:
  void start(int parallel = 2) {
    folders.write_settings(parallel);
    app = std::make_unique<App>(tk, folders.paths());
    dialogs = std::make_unique<test::Dialogs>(tk);
    // The start-up check posts into the same queue: it is over first.
    ASSERT_TRUE(test::wait_for_engine_check(tk, *app));
    test::probe(*app).updating() = true;
  }
  void TearDown() override {
    if (app) test::stop_all_jobs(*app);
    if (dialogs) {
      for (const auto& d : dialogs->seen) ADD_FAILURE() << "unexpected dialog: " << d.message;
    }
    dialogs.reset();
    app.reset();
  }

  // What yt-dlp prints about a video, as the program asks it to, in the run
  // of the job `iid` (its lines carry the job's token; a job that is gone
  // has none left, and any will do).
  std::string video_line(const std::string& iid, const nlohmann::json& info) {
    const Job* job = test::probe(*app).jobs().find(iid);
    return line_prefix(job ? job->progress.token() : new_run_token(), VIDEO_LINE) + info.dump();
  }

  std::string window_title() { return tk.call("wm", "title", ".").str(); }
  bool disabled(const tk::Window& w) { return w.call("instate", "disabled").to_bool(); }
  bool gridded(const tk::Window& w) { return tk.call("winfo", "manager", w.path()).str() == "grid"; }

  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

TEST_F(AppPump, TheSummaryAndTheWindowTitleFollowTheJobs) {
  start();
  test::add_links(*app, "https://example.com/a\nhttps://example.com/b");
  Job& one = *test::job_of(*app, 1);
  Job& two = *test::job_of(*app, 2);
  EXPECT_EQ(test::probe(*app).summary_label().cget("-text").str(), "В очереди 2");
  EXPECT_EQ(window_title(), "0% · Pelmora");
  EXPECT_TRUE(gridded(test::probe(*app).total_bar()));

  // One running job at 50 % and one queued: a quarter of the active work.
  one.state = RUNNING;
  one.progress.fraction = 0.5;
  test::probe(*app).queue().after_queue_change();
  EXPECT_EQ(window_title(), "25% · Pelmora");
  EXPECT_EQ(test::probe(*app).summary_label().cget("-text").str(), "Загружается 1 · В очереди 1");
  EXPECT_TRUE(gridded(test::probe(*app).total_bar()));
  EXPECT_DOUBLE_EQ(test::probe(*app).total_bar().cget("-value").to_double(), 25.0);
  EXPECT_TRUE(disabled(test::probe(*app).clear_button()));
  // yt-dlp is updating itself (the flag that holds the queue still).
  EXPECT_TRUE(disabled(test::probe(*app).update_button()));

  // Only stopped jobs: counted, nothing active.
  one.state = STOPPED;
  two.state = STOPPED;
  test::probe(*app).queue().after_queue_change();
  EXPECT_EQ(window_title(), "Pelmora");
  EXPECT_EQ(test::probe(*app).summary_label().cget("-text").str(), "Остановлено 2");
  EXPECT_FALSE(gridded(test::probe(*app).total_bar()));

  // A finished job can be cleared.
  one.state = DONE;
  test::probe(*app).updating() = false;
  test::probe(*app).queue().after_queue_change();
  EXPECT_EQ(test::probe(*app).summary_label().cget("-text").str(), "Готово 1 · Остановлено 1");
  EXPECT_FALSE(disabled(test::probe(*app).clear_button()));
  EXPECT_FALSE(disabled(test::probe(*app).update_button()));
}

// A child that prints numbered lines as fast as it can outruns the pump by
// far. Its reader waits for room instead, so the queue stays near its limit
// tick after tick, every line arrives in order, and a stop still ends the run.
TEST_F(AppPump, AFloodingChildWaitsForThePumpAndStillStops) {
  start(/*parallel=*/1);
  test::probe(*app).updating() = false;
  const fs::path flood = folders.dir / "flood";
  test::write_file(flood, "#!/bin/sh\nexec seq 1000000000\n", /*executable=*/true);
  test::probe(*app).tools().ytdlp = flood.string();
  test::add_links(*app, "https://example.com/flood");
  Job& job = *test::job_of(*app, 1);
  ASSERT_EQ(job.state, RUNNING);

  // Twenty ticks' worth of lines, the queue looked at all the while.
  std::size_t most = 0;
  // The job's log begins with the program's own lines, then `seq`'s numbers.
  const auto number = [](const std::string& line) {
    long long n = 0;
    std::from_chars(line.data(), line.data() + line.size(), n);
    return n;
  };
  const auto handled = [&] { return job.log.empty() ? 0 : number(job.log.entries().back()); };
  ASSERT_TRUE(test::wait_until(
      tk,
      [&] {
        most = std::max(most, test::probe(*app).events()->size());
        return handled() >= 20 * static_cast<long long>(EventPump::EVENTS_PER_TICK);
      },
      60s));
  // Without the wait, a single tick's worth of `seq` is millions of lines.
  EXPECT_LE(most, 2 * platform::MAX_QUEUED_LINES);
  const std::deque<std::string>& lines = job.log.entries();
  EXPECT_EQ(lines.size(), LOG_LIMIT);
  EXPECT_EQ(number(lines.back()) - number(lines.front()), static_cast<long long>(LOG_LIMIT) - 1);

  job.card->primary_button.call("invoke");
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.state == STOPPED; }, 30s));
  EXPECT_FALSE(job.task);
}

TEST_F(AppPump, TwelveThousandEventsTakeThreeTicksInTheirOrder) {
  start();
  test::add_links(*app, "https://example.com/v");
  const Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(test::pump_once(tk, *app));
  for (int i = 0; i < 12000; ++i)
    test::probe(*app).events()->post(LineEvent{"job1", "line " + std::to_string(i)});

  // The queue only shrinks when a tick takes from it: each size seen is the
  // state after one tick. The job's log keeps the last 2000 lines handled.
  std::vector<std::size_t> sizes{test::probe(*app).events()->size()};
  std::vector<std::pair<std::string, std::string>> logged;
  ASSERT_TRUE(test::wait_until(
      tk,
      [&] {
        const std::size_t size = test::probe(*app).events()->size();
        if (size != sizes.back()) {
          sizes.push_back(size);
          logged.emplace_back(job.log.entries().front(), job.log.entries().back());
        }
        return size == 0;
      },
      20s));
  EXPECT_THAT(sizes, ElementsAre(12000u, 7000u, 2000u, 0u));
  EXPECT_THAT(logged, ElementsAre(std::pair<std::string, std::string>{"line 3000", "line 4999"},
                                  std::pair<std::string, std::string>{"line 8000", "line 9999"},
                                  std::pair<std::string, std::string>{"line 10000", "line 11999"}));
  std::vector<std::string> expected;
  for (int i = 10000; i < 12000; ++i) expected.push_back("line " + std::to_string(i));
  EXPECT_TRUE(
      std::equal(job.log.entries().begin(), job.log.entries().end(), expected.begin(), expected.end()));
}

TEST_F(AppPump, EventsOfARemovedJobAreDroppedButItsExitStartsTheNextJob) {
  ServerConfig config{.root = test::app_media()};
  config.routes["/hold"] = {.stall = true};
  LocalServer server(config);
  start(/*parallel=*/1);
  test::add_links(*app, server.url("/hold?1") + "\n" + server.url("/hold?2"));
  ASSERT_EQ(test::probe(*app).jobs().size(), 2u);
  test::job_of(*app, 1)->card->remove_button.call("invoke");
  ASSERT_EQ(test::probe(*app).jobs().find("job1"), nullptr);
  const Job& two = *test::job_of(*app, 2);

  // Late news of the removed job changes nothing.
  test::probe(*app).events()->post(
      LineEvent{"job1", video_line("job1", {{"title", "Поздно"}, {"thumbnail", server.url("/cover.jpg")}})});
  test::probe(*app).events()->post(
      ThumbnailEvent{"job1", server.url("/cover.jpg"), test::read_file(test::app_media() / "red.png")});
  ASSERT_TRUE(test::pump_once(tk, *app));
  EXPECT_EQ(test::probe(*app).jobs().size(), 1u);
  EXPECT_EQ(two.card->title.full_text(), server.url("/hold?2"));
  EXPECT_FALSE(two.thumb_url);
  EXPECT_EQ(server.requests().size(), 0u);

  // The queue may move again, but nothing makes it move...
  test::probe(*app).updating() = false;
  ASSERT_TRUE(test::pump_once(tk, *app));
  EXPECT_EQ(two.state, QUEUED);
  // ...until the removed job's exit frees its place.
  test::probe(*app).events()->post(ExitEvent{"job1", 0});
  ASSERT_TRUE(test::pump_once(tk, *app));
  EXPECT_EQ(two.state, RUNNING);
  EXPECT_EQ(test::probe(*app).summary_label().cget("-text").str(), "Загружается 1");
}

// A fault while one event is handled costs that event alone: the rest of
// the tick's events are still handled, every job's exit ends its job, and the
// fault reaches the fault hook (crash log and the program's dialog). Here the
// log panel's text widget of the selected job is gone, so every line and the
// exit of that job fail to be shown; the exits of both runs and an engine
// report from another producer are in the same tick.
TEST_F(AppPump, AFaultInOneEventLosesNoOtherEventOfItsTick) {
  ServerConfig config{.root = test::app_media()};
  config.routes["/hold"] = {.stall = true};
  LocalServer server(config);
  start(/*parallel=*/2);
  test::add_links(*app,
                  server.url("/missing.mp4") + "\n" + server.url("/c1.mp4") + "\n" + server.url("/hold"));
  Job& failing = *test::job_of(*app, 1);
  Job& other = *test::job_of(*app, 2);
  Job& third = *test::job_of(*app, 3);

  // Both runs end while the pump is held: their lines and exits, then an
  // engine report, wait in the queue for one tick.
  test::probe(*app).updating() = false;
  test::probe(*app).queue().schedule();
  ASSERT_EQ(failing.state, RUNNING);
  ASSERT_EQ(other.state, RUNNING);
  test::probe(*app).log().select("job1");
  tk.call("destroy", test::probe(*app).log_text().path());
  failing.task->wait(60s);
  other.task->wait(60s);
  test::probe(*app).events()->post(EngineEvent{"2099.01.01", std::nullopt});
  ASSERT_LT(test::probe(*app).events()->size(), EventPump::EVENTS_PER_TICK);
  ASSERT_TRUE(test::pump_once(tk, *app));

  EXPECT_EQ(failing.state, FAILED);
  EXPECT_FALSE(failing.task);
  EXPECT_EQ(other.state, DONE);
  EXPECT_TRUE(fs::exists(folders.downloads() / "c1 [c1].mp4"));
  // The places the two runs held went to the third job.
  EXPECT_EQ(third.state, RUNNING);
  EXPECT_THAT(test::probe(*app).engine_label().cget("-text").str(), testing::StartsWith("yt-dlp 2099.01.01"));
  // The same fault over and over in one tick is reported once.
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !dialogs->seen.empty(); }, 10s));
  EXPECT_EQ(dialogs->seen.size(), 1u);
  EXPECT_THAT(dialogs->seen[0].message, testing::StartsWith("Внутренняя ошибка: "));
  EXPECT_NE(test::read_file(folders.crash_log()).find("TclError"), std::string::npos);
  dialogs->seen.clear();
}

TEST_F(AppPump, FiveCoversAtOnceFetchAtMostThreeAtATime) {
  start();
  // Five servers that never answer: a fetch holds its place until its
  // server goes away.
  std::vector<std::unique_ptr<LocalServer>> servers;
  ServerConfig config;
  config.routes["/cover.jpg"] = {.stall = true};
  for (int i = 0; i < 5; ++i) servers.push_back(std::make_unique<LocalServer>(config));
  std::string links;
  for (int i = 1; i <= 5; ++i) links += "https://example.com/" + std::to_string(i) + "\n";
  test::add_links(*app, links);
  std::vector<std::string> covers;
  for (int i = 0; i < 5; ++i) {
    covers.push_back(servers[i]->url("/cover.jpg"));
    test::probe(*app).events()->post(
        LineEvent{"job" + std::to_string(i + 1),
                  video_line("job" + std::to_string(i + 1), {{"thumbnail", covers.back()}})});
  }

  std::set<int> asked;  // servers that got their request
  int most_fetching = 0;
  auto look = [&] {
    int fetching = 0;
    for (int i = 0; i < 5; ++i) {
      if (!servers[i]) continue;
      if (!servers[i]->requests().empty()) {
        asked.insert(i);
        ++fetching;
      }
    }
    most_fetching = std::max(most_fetching, fetching);
  };
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return look(), asked.size() == 3; }, 30s));
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(test::job_of(*app, i)->thumb_url, covers[i - 1]);

  // A server going away ends its fetch, and one waiting fetch takes its
  // place; then another.
  for (std::size_t wanted : {4u, 5u}) {
    for (int i : asked)
      if (servers[i]) {
        servers[i].reset();
        break;
      }
    ASSERT_TRUE(test::wait_until(
        tk, [&] { return look(), asked.size() == wanted; }, 30s))
        << wanted;
  }
  EXPECT_EQ(most_fetching, 3);
  servers.clear();
}

TEST_F(AppPump, ACoverForAnOlderAddressComesTooLate) {
  ServerConfig hold;
  hold.routes["/old.jpg"] = {.stall = true};
  LocalServer old_server(hold);
  LocalServer covers(ServerConfig{.root = test::app_media()});
  start();
  test::add_links(*app, "https://example.com/v");
  const Job& job = *test::job_of(*app, 1);
  const std::string old_url = old_server.url("/old.jpg"), new_url = covers.url("/blue.png");

  test::probe(*app).events()->post(LineEvent{"job1", video_line("job1", {{"thumbnail", old_url}})});
  ASSERT_TRUE(test::pump_once(tk, *app));
  EXPECT_EQ(job.thumb_url, old_url);
  // A playlist's next item has a cover of its own.
  test::probe(*app).events()->post(LineEvent{"job1", video_line("job1", {{"thumbnail", new_url}})});
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::is_blue(test::cover_pixel(tk, job)); }, 30s));
  EXPECT_EQ(job.thumb_url, new_url);

  // The older address's picture arrives after that: the card keeps the new
  // one.
  const std::string red = test::read_file(test::app_media() / "red.png");
  test::probe(*app).events()->post(ThumbnailEvent{"job1", old_url, red});
  ASSERT_TRUE(test::pump_once(tk, *app));
  EXPECT_TRUE(test::is_blue(test::cover_pixel(tk, job)));
  // A picture for the current address is shown.
  test::probe(*app).events()->post(ThumbnailEvent{"job1", new_url, red});
  ASSERT_TRUE(test::pump_once(tk, *app));
  EXPECT_TRUE(test::is_red(test::cover_pixel(tk, job)));
  // One that Tk cannot read is ignored.
  test::probe(*app).events()->post(ThumbnailEvent{"job1", new_url, "not a picture"});
  ASSERT_TRUE(test::pump_once(tk, *app));
  EXPECT_TRUE(test::is_red(test::cover_pixel(tk, job)));
}

// Titles and log lines from a page, and links, can hold anything: each is
// shown as it is and nothing in it runs.
TEST_F(AppPump, HostileTitlesLogLinesAndLinksAreShownLiterally) {
  test::TempDir marker_dir;
  const std::string marker = (marker_dir / "ran").generic_string();
  auto with_marker = [&](std::string text) {
    for (std::size_t at; (at = text.find("MARKER")) != std::string::npos;) text.replace(at, 6, marker);
    return text;
  };
  start();
  struct Case {
    std::string name, text, link;
  };
  std::vector<Case> cases;
  int n = 0;
  for (const auto& [name, raw] : test::kHostileTexts) {
    const std::string text = with_marker(raw);
    // The same text inside a link, as far as the link goes.
    const std::vector<std::string> links =
        extract_urls("https://example.com/" + std::to_string(++n) + "?q=" + text);
    ASSERT_EQ(links.size(), 1u) << name;
    cases.push_back({name, text, links[0]});
  }
  std::string field;
  for (const Case& c : cases) field += "https://example.com/page" + c.name + "\n" + c.link + "\n";
  test::add_links(*app, field);
  ASSERT_EQ(test::probe(*app).jobs().size(), 2 * cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string iid = "job" + std::to_string(2 * i + 1);
    test::probe(*app).events()->post(LineEvent{iid, video_line(iid, {{"title", cases[i].text}})});
    test::probe(*app).events()->post(LineEvent{iid, cases[i].text});
  }
  ASSERT_TRUE(test::pump_once(tk, *app));

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const Job& page = *test::job_of(*app, static_cast<int>(2 * i + 1));
    test::probe(*app).list().see(2 * i);
    test::probe(*app).list().see(2 * i + 1);
    // A title of nothing leaves the link as the title.
    const std::string title = c.text.empty() ? page.url : c.text;
    EXPECT_EQ(page.card->title.full_text(), title);
    const std::string shown = page.card->title.window().cget("-text").str();
    if (!shown.ends_with(ELLIPSIS)) {
      EXPECT_EQ(shown, title);
    }
    std::string line = c.text;
    std::erase(line, '\r');
    ASSERT_FALSE(page.log.empty());
    EXPECT_EQ(page.log.entries().back(), line);

    const Job& link = *test::job_of(*app, static_cast<int>(2 * i + 2));
    EXPECT_EQ(link.url, c.link);
    EXPECT_EQ(link.card->title.full_text(), c.link);
  }
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(tk.var_exists("::pwned"));
}

}  // namespace
}  // namespace pelmora
