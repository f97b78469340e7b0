/*
 * Checks the texts, colours, bar values and buttons shown for a single download and for the whole
 * queue, as plain values with no window opened. The per-job tests build a fresh Job, bring it into
 * a state by setting fields or by feeding downloader output through its progress parser, and
 * compare the result of card_values or meta_text with a table row. The queue tests do the same
 * with a JobTable and queue_summary. One of them carries a single table through a list of steps,
 * so there the order of the steps matters. Expected texts are the Russian interface strings,
 * compared exactly, so a change of wording has to be made in these tables too.
 */
#include "gui/presentation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/queue_rules.h"
#include "platform/process_task.h"
#include "support/hostile_texts.h"
#include "theme/theme.h"

namespace pelmora {
namespace {

const std::string URL = "https://www.Example.com/watch?v=abc";

// Only the folder and quality are set; other options keep their defaults. The default "best" is
// why the meta line of an otherwise unknown job ends in "Лучшее".
Options options(std::string quality = "best") {
  Options o;
  o.folder = "/downloads";
  o.quality = std::move(quality);
  return o;
}

// The default speed is 1.5 × 1024 × 1024 bytes, which the card shows as "1.5 МБ/с", and the
// default 65 seconds show as "1:05". Rows that expect those texts rely on these defaults.
std::string progress_line(double done, double total, double speed = 1572864, double eta = 65) {
  return R"(@@P {"status": "downloading", "downloaded_bytes": )" + std::to_string(done) +
         R"(, "total_bytes": )" + std::to_string(total) + R"(, "speed": )" + std::to_string(speed) +
         R"(, "eta": )" + std::to_string(eta) + "}";
}

// Feeds yt-dlp's output to the job's progress. Lines written "@@P …",
// "@@V …", "@@D …" and "@@F …" here stand for the lines of the job's own run,
// which carry its token.
void feed(Job& job, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // The length test comes first so that line[3] is never read past the end of a short line. A
    // space at index 3 means a single letter follows "@@", which is the shorthand used in these
    // tables.
    const bool own = line.size() >= 4 && line.starts_with("@@") && line[3] == ' ';
    // The token goes between "@@" and the letter, so "@@P {…}" becomes "@@", token, "P {…}". It is
    // read from this job's own progress, so the same table row works for any job. Ordinary yt-dlp
    // lines go through unchanged.
    job.progress.feed(own ? "@@" + job.progress.token() + line.substr(2) : line);
  }
}

// Gives a job a task on which a stop has been requested while its state still says RUNNING. That
// combination is what the card has to show as stopping.
std::shared_ptr<platform::ProcessTask> stopped_task() {
  auto task = platform::ProcessTask::create({"yt-dlp"}, nullptr, nullptr);
  task->stop();
  return task;
}

// A job's card against the rules: one row per state or worked example.
TEST(CardValues, StatesAgainstTextsColoursStylesAndGlyphs) {
  struct Case {
    const char* name;
    std::function<void(Job&)> setup;
    std::string status;
    std::string_view color;
    std::string rate;
    // The fill of the bar, kept unrounded, while the figure inside the rate text is rounded: 12.5
    // here goes with "12%" there.
    double percent;
    std::string_view style;
    // True in these rows only for a running job with no figure yet. Once a fraction is known, even
    // between playlist items, the bar shows it instead.
    bool busy;
    const char* icon;
    std::string tip;
  };
  // Some rows capture this string by reference, so it has to be declared before the table and live
  // as long as it.
  const std::string gone = "Видео недоступно: удалено или неверная ссылка.";
  const Case cases[] = {
      {"freshly added", [](Job&) {}, "В очереди", TEXT_2, "", 0, "Horizontal.TProgressbar", false, ICON_PAUSE,
       "Остановить"},
      {"running, nothing known yet", [](Job& j) { j.state = RUNNING; }, "Получение данных…", TEXT_2, "", 0,
       "Horizontal.TProgressbar", true, ICON_PAUSE, "Остановить"},
      {"running, downloading with speed and time",
       [](Job& j) {
         j.state = RUNNING;
         feed(j, {progress_line(40, 100)});
       },
       "Загрузка", TEXT_2, "40% · 1.5 МБ/с · осталось 1:05", 40, "Horizontal.TProgressbar", false, ICON_PAUSE,
       "Остановить"},
      {"running, no time left counts as a time",
       [](Job& j) {
         j.state = RUNNING;
         // A speed of 0 is left out of the text, but a remaining time of 0 is a real value and
         // appears as "0:00". Treating both zeros as unknown would break this row.
         feed(j, {progress_line(99, 100, 0, 0)});
       },
       "Загрузка", TEXT_2, "99% · осталось 0:00", 99, "Horizontal.TProgressbar", false, ICON_PAUSE,
       "Остановить"},
      {"playlist item 3 of 10, downloading",
       [](Job& j) {
         j.state = RUNNING;
         // Finished items count whole and the current one by its fraction: (2 + 0.5) / 10 gives
         // 25%.
         feed(j, {"[download] Downloading item 3 of 10", progress_line(50, 100)});
       },
       "Загрузка 3 из 10", TEXT_2, "25% · 1.5 МБ/с · осталось 1:05", 25, "Horizontal.TProgressbar", false,
       ICON_PAUSE, "Остановить"},
      {"playlist item 3 of 10, post-processing",
       [](Job& j) {
         j.state = RUNNING;
         // Item 3 is fully downloaded when merging starts, so the bar holds at (2 + 1) / 10 = 30%.
         // Speed and time left disappear because they belong to the download phase.
         feed(j, {"[download] Downloading item 3 of 10", progress_line(100, 100),
                  R"([Merger] Merging formats into "/downloads/Clip.mp4")"});
       },
       "Обработка 3 из 10…", TEXT_2, "30%", 30, "Process.Horizontal.TProgressbar", false, ICON_PAUSE,
       "Остановить"},
      {"playlist item 2 of 5 named, downloading",
       [](Job& j) {
         j.state = RUNNING;
         // With a playlist, the item's own title moves into the status line and the playlist's
         // title becomes the card's title. The bar is at (1 + 0.5) / 5 = 30%.
         feed(j, {"[download] Downloading item 2 of 5", R"(@@V {"title": "Second", "playlist_title": "Mix"})",
                  progress_line(50, 100)});
       },
       "Загрузка 2 из 5 · Second", TEXT_2, "30% · 1.5 МБ/с · осталось 1:05", 30, "Horizontal.TProgressbar",
       false, ICON_PAUSE, "Остановить"},
      {"playlist item 2 of 5 named, fetching",
       [](Job& j) {
         j.state = RUNNING;
         // No progress line has come for item 2, yet item 1 already counts: 1 / 5 = 20%. That
         // known figure keeps the bar from being busy.
         feed(j,
              {"[download] Downloading item 2 of 5", R"(@@V {"title": "Second", "playlist_title": "Mix"})"});
       },
       "Получение данных 2 из 5 · Second…", TEXT_2, "20%", 20, "Horizontal.TProgressbar", false, ICON_PAUSE,
       "Остановить"},
      {"retrying",
       [](Job& j) {
         j.state = RUNNING;
         // The retry note replaces the status and hides speed and time left, but the percentage
         // reached so far stays.
         feed(j, {progress_line(20, 100),
                  "[download] Got error: HTTP Error 503: Service Unavailable. Retrying (3/10)..."});
       },
       "Нет ответа от сервера, повтор 3 из 10", ACCENT, "20%", 20, "Horizontal.TProgressbar", false,
       ICON_PAUSE, "Остановить"},
      {"retry note cleared by the next progress line",
       [](Job& j) {
         j.state = RUNNING;
         feed(j, {progress_line(20, 100),
                  "[download] Got error: HTTP Error 503: Service Unavailable. Retrying (3/10)...",
                  progress_line(30, 100)});
       },
       "Загрузка", TEXT_2, "30% · 1.5 МБ/с · осталось 1:05", 30, "Horizontal.TProgressbar", false, ICON_PAUSE,
       "Остановить"},
      {"stop requested",
       [](Job& j) {
         j.state = RUNNING;
         // The stop request changes only the status text. The rate, bar and button stay those of a
         // running job until the state itself changes.
         j.task = stopped_task();
         feed(j, {progress_line(60, 100)});
       },
       "Остановка…", TEXT_2, "60% · 1.5 МБ/с · осталось 1:05", 60, "Horizontal.TProgressbar", false,
       ICON_PAUSE, "Остановить"},
      {"removing while running",
       [](Job& j) {
         j.state = RUNNING;
         j.task = stopped_task();
         // The task is stopped here as well, so this row also fixes the precedence: removal is
         // announced rather than the stop.
         j.removing = true;
       },
       "Удаление…", TEXT_2, "", 0, "Horizontal.TProgressbar", true, ICON_PAUSE, "Остановить"},
      {"stopped at 12.5 %: the half goes to the even neighbour",
       [](Job& j) {
         j.state = STOPPED;
         // 0.125 is exact in binary, so the product is exactly 12.5 and the row really tests the
         // tie. The speed and time set below must not appear, since a stopped job shows its
         // percentage alone.
         j.progress.fraction = 0.125;
         j.progress.speed = 1000;
         j.progress.eta = 5;
       },
       "Остановлено", TEXT_2, "12%", 12.5, "Stopped.Horizontal.TProgressbar", false, ICON_PLAY, "Продолжить"},
      {"stopped while queued, never ran", [](Job& j) { j.state = STOPPED; }, "Остановлено", TEXT_2, "", 0,
       "Stopped.Horizontal.TProgressbar", false, ICON_PLAY, "Продолжить"},
      {"failed: full bar, the hint in danger",
       [&](Job& j) {
         j.state = FAILED;
         j.hint = gone;
         // The 10% reached before the failure must show neither in the rate text nor in the bar,
         // which is filled to 100 for a failed job.
         feed(j, {progress_line(10, 100)});
       },
       gone, DANGER, "", 100, "Failed.Horizontal.TProgressbar", false, ICON_RETRY, "Повторить"},
      {"done with one file",
       [](Job& j) {
         j.state = DONE;
         j.progress.files = {"/downloads/a.mp4"};
         j.progress.fraction = 1;
       },
       "Готово", SUCCESS, "", 100, "Done.Horizontal.TProgressbar", false, ICON_PLAY, "Открыть файл"},
      {"done with no file", [](Job& j) { j.state = DONE; }, "Готово", SUCCESS, "", 100,
       "Done.Horizontal.TProgressbar", false, ICON_PLAY, "Открыть файл"},
      {"done with three files",
       [](Job& j) {
         j.state = DONE;
         // The count appears once there is more than one file; a single file, or none, gives the
         // bare "Готово".
         j.progress.files = {"/d/1.mp4", "/d/2.mp4", "/d/3.mp4"};
       },
       "Готово, файлов: 3", SUCCESS, "", 100, "Done.Horizontal.TProgressbar", false, ICON_PLAY,
       "Открыть файл"},
      {"done with errors",
       [&](Job& j) {
         j.state = DONE;
         j.hint = gone;
         j.progress.files = {"/d/1.mp4", "/d/2.mp4", "/d/3.mp4"};
         // The number in the status is the count of errors, 2, not of the three files. With errors
         // present, the button offers a retry instead of opening the file.
         j.progress.errors = {"[site] a: HTTP Error 404", "[site] b: HTTP Error 404"};
       },
       "Готово, ошибок: 2. " + gone, ACCENT, "", 100, "Done.Horizontal.TProgressbar", false, ICON_RETRY,
       "Повторить"},
      // A file that came, but not as its name says: a note, not an error.
      {"done with a note",
       [](Job& j) {
         j.state = DONE;
         // A hint without errors follows "Готово." with no count. It takes the accent colour, but
         // the button still opens the file.
         j.hint = "Файл в формате MPEG-TS, а не MP4: нужен ffmpeg.";
         j.progress.files = {"/downloads/a.mp4"};
       },
       "Готово. Файл в формате MPEG-TS, а не MP4: нужен ffmpeg.", ACCENT, "", 100,
       "Done.Horizontal.TProgressbar", false, ICON_PLAY, "Открыть файл"},
      {"found its file already present",
       [](Job& j) {
         j.state = DONE;
         // These lines tell the job that the file was there before the run. The list of files is
         // filled by hand below, as in the other finished rows.
         feed(j, {"[download] /downloads/a.mp4 has already been downloaded", R"(@@D "/downloads/a.mp4")"});
         j.progress.files = {"/downloads/a.mp4"};
       },
       "Уже было скачано", SUCCESS, "", 100, "Done.Horizontal.TProgressbar", false, ICON_PLAY,
       "Открыть файл"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Job for each row, so nothing set by one setup can reach the next.
    Job job("job1", URL, options());
    c.setup(job);
    const CardValues v = card_values(job);
    // Title and meta: their own tests below; a named playlist item's card
    // is titled by the playlist.
    EXPECT_EQ(v.title, job.progress.playlist_title.value_or(URL));
    EXPECT_EQ(v.status, c.status);
    EXPECT_EQ(v.status_color, c.color);
    EXPECT_EQ(v.rate, c.rate);
    EXPECT_DOUBLE_EQ(v.percent, c.percent);
    EXPECT_EQ(v.bar_style, c.style);
    EXPECT_EQ(v.busy, c.busy);
    EXPECT_EQ(v.primary_icon, c.icon);
    EXPECT_EQ(v.primary_tip, c.tip);
  }
}

// The watchdog's words, and the fix buttons beside a hint: one row per case.
TEST(CardValues, SilenceAndFixButtons) {
  struct Case {
    const char* name;
    std::function<void(Job&)> setup;
    std::string status;
    std::vector<std::string> fixes;
    // Whether a Firefox profile exists is passed to card_values as an argument, so the rows don't
    // depend on the machine running the test. Rows that leave it out mean no profile.
    bool firefox = false;
  };
  auto failed = [](HintFix fix, std::string hint = "Подсказка") {
    // The values are captured by copy because the returned function runs later, when the
    // parameters of the outer one are gone.
    return [fix, hint](Job& j) {
      j.state = std::string(FAILED);
      j.hint = hint;
      j.fix = fix;
    };
  };
  auto running = [](std::optional<long long> silent, bool stalled, std::string phase) {
    // Silence is set directly as a number of seconds, so no row waits on a clock. The seconds and
    // the stalled flag are separate: post-processing shows its time from the seconds alone (130
    // gives "2:10"), while the restart button appears only with the flag.
    return [silent, stalled, phase](Job& j) {
      j.state = std::string(RUNNING);
      j.progress.phase = phase;
      j.silent_seconds = silent;
      j.stalled = stalled;
    };
  };
  const Case cases[] = {
      {"silent a minute", running(60, true, "download"), "Нет ответа 1:00", {"Перезапустить"}},
      {"silent while extracting", running(75, true, "extract"), "Нет ответа 1:15", {"Перезапустить"}},
      {"post-processing, silent", running(130, false, "process"), "Обработка… 2:10", {}},
      {"post-processing, ten minutes", running(600, true, "process"), "Обработка… 10:00", {"Перезапустить"}},
      {"not silent", running(std::nullopt, false, "download"), "Загрузка", {}},
      {"network", failed(HintFix::retry), "Подсказка", {"Повторить"}},
      {"folder", failed(HintFix::choose_folder), "Подсказка", {"Выбрать папку"}},
      {"sign-in", failed(HintFix::set_up_cookies), "Подсказка", {"Настроить cookies"}},
      {"browser cookies, Firefox has a profile",
       failed(HintFix::browser_cookies),
       "Подсказка",
       {"Взять из Firefox"},
       true},
      {"browser cookies, no Firefox",
       failed(HintFix::browser_cookies),
       "Подсказка",
       {"Выбрать файл cookies"}},
      {"Firefox's own cookies fail: a file",
       [&](Job& j) {
         failed(HintFix::browser_cookies)(j);
         // A profile exists, but the job already used Firefox's cookies and failed. Offering them
         // again would lead nowhere, so the button asks for a file instead.
         j.options.cookies_browser = "firefox";
       },
       "Подсказка",
       {"Выбрать файл cookies"},
       true},
      {"update", failed(HintFix::update_ytdlp), "Подсказка", {"Обновить yt-dlp"}},
      {"JavaScript", failed(HintFix::install_js_runtime), "Подсказка", {"Как установить"}},
      {"no fix", failed(HintFix::none), "Подсказка", {}},
      {"held for space",
       [](Job& j) {
         j.state = std::string(STOPPED);
         // For a job held back for space, the hint takes the place of "Остановлено", and this one
         // fix yields two buttons, whose order is checked too.
         j.hint = "Мало места: свободно 150 МБ";
         j.fix = HintFix::free_space;
       },
       "Мало места: свободно 150 МБ",
       {"Выбрать папку", "Всё равно скачать"}},
      {"stopped by the user", [](Job& j) { j.state = std::string(STOPPED); }, "Остановлено", {}},
      {"moving to another disk",
       [&](Job& j) {
         failed(HintFix::choose_folder)(j);
         // Set on top of a failed job that has a fix: while the move lasts, its text replaces the
         // hint and the button is withheld.
         j.moving = true;
       },
       "Перенос скачанной части в новую папку…",
       {}},
      {"done with errors",
       [](Job& j) {
         j.state = std::string(DONE);
         j.progress.errors = {"No space left on device"};
         j.hint = "На диске закончилось место.";
         // A fix is offered beside a finished job as well when it ended with errors, not only
         // beside a failed one.
         j.fix = HintFix::choose_folder;
       },
       "Готово, ошибок: 1. На диске закончилось место.",
       {"Выбрать папку"}},
      {"being stopped: no fix",
       [&](Job& j) {
         running(90, true, "download")(j);
         // The job is stalled for 90 seconds, which alone would give a restart button. The pending
         // stop takes precedence over both the silence text and the button.
         j.task = stopped_task();
       },
       "Остановка…",
       {}},
  };
  for (const Case& c : cases) {
    Job job("job1", URL, options());
    c.setup(job);
    const CardValues v = card_values(job, c.firefox);
    EXPECT_EQ(v.status, c.status) << c.name;
    EXPECT_EQ(v.fixes, c.fixes) << c.name;
  }
}

TEST(CardValues, MetaLine) {
  // The figures are chosen to show the formatting: 3725.4 seconds become 1:02:05 with the fraction
  // gone, and 1610612736 bytes are 1.5 × 1024³, shown as "1.5 ГБ".
  const std::string video =
      R"(@@V {"title": "Clip", "uploader": "Автор", "duration": 3725.4, "height": 1080, "filesize": 1610612736})";
  struct Case {
    const char* name;
    std::string url;
    std::string quality;
    std::vector<std::string> lines;
    std::string meta;
  };
  // A known height replaces the label of the chosen quality, except for audio, where the picture's
  // height means nothing. Zeros and an empty uploader count as unknown and drop out with their
  // separators. A missing host is different: its place stays empty, so that line begins with the
  // separator.
  const Case cases[] = {
      {"nothing known yet", URL, "best", {}, "example.com · Лучшее"},
      {"everything known", URL, "best", {video}, "example.com · Автор · 1:02:05 · 1080p · 1.5 ГБ"},
      {"audio shows its label even with a height",
       URL,
       "mp3",
       {video},
       "example.com · Автор · 1:02:05 · MP3 · 1.5 ГБ"},
      {"m4a", URL, "m4a", {}, "example.com · M4A"},
      {"best audio", URL, "audio", {}, "example.com · Звук"},
      {"a quality before the height is known", URL, "2160", {}, "example.com · 4K (2160p)"},
      {"zero duration and size, empty uploader",
       URL,
       "720",
       {R"(@@V {"uploader": "", "duration": 0, "height": 0, "filesize": 0})"},
       "example.com · 720p"},
      {"a link without a host", "https:///watch?v=abc", "best", {}, " · Лучшее"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job("job1", c.url, options(c.quality));
    feed(job, c.lines);
    EXPECT_EQ(meta_text(job), c.meta);
  }
}

TEST(CardValues, QualityLabels) {
  // The two largest heights carry a "K" name with the height in brackets; the rest are the number
  // with "p". The meta line uses these labels while no height is known.
  const std::pair<const char*, const char*> labels[] = {
      {"best", "Лучшее"}, {"2160", "4K (2160p)"}, {"1440", "2K (1440p)"}, {"1080", "1080p"},
      {"720", "720p"},    {"480", "480p"},        {"360", "360p"},        {"mp3", "MP3"},
      {"m4a", "M4A"},     {"audio", "Звук"},
  };
  for (const auto& [key, label] : labels) EXPECT_EQ(quality_on_card(key), label) << key;
}

TEST(CardValues, TitleRule) {
  struct Case {
    const char* name;
    std::string video;
    std::vector<std::string> lines;
    std::string title;
  };
  // The playlist's title wins only when the job is known to have several items. The one-item row
  // has the same metadata but no item line, and so keeps the video's title.
  const Case cases[] = {
      {"nothing known: the link", "", {}, URL},
      {"the video's title", R"({"title": "Clip"})", {}, "Clip"},
      {"an item of a playlist: the playlist",
       R"({"title": "Clip", "playlist_title": "Mix"})",
       {"[download] Downloading item 2 of 5"},
       "Mix"},
      {"a playlist of one item", R"({"title": "Clip", "playlist_title": "Mix"})", {}, "Clip"},
      {"many items, no playlist title",
       R"({"title": "Clip"})",
       {"[download] Downloading item 2 of 5"},
       "Clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job("job1", URL, options());
    feed(job, c.lines);
    // Fed after the item line, so the job already knows its item count when the metadata arrives.
    // An empty string means no metadata line at all.
    if (!c.video.empty()) feed(job, {"@@V " + c.video});
    EXPECT_EQ(job.title(), c.title);
    // The job's own title and the card's must follow the same rule, so both are checked against
    // one expected value.
    EXPECT_EQ(card_values(job).title, c.title);
  }
}

// Titles and uploaders come from web pages; the rules pass them on literally.
TEST(CardValues, PageTextsPassLiterally) {
  for (const auto& [name, text] : test::kHostileTexts) {
    SCOPED_TRACE(name);
    Job job("job1", URL, options());
    // Set directly instead of through a metadata line, so the texts need no JSON escaping and only
    // the presentation is tested. An empty text counts as unknown: the title falls back to the
    // link and the uploader leaves the meta line.
    job.progress.title = text;
    job.progress.uploader = text;
    const CardValues v = card_values(job);
    EXPECT_EQ(v.title, text.empty() ? URL : text);
    EXPECT_EQ(v.meta, text.empty() ? "example.com · Лучшее" : "example.com · " + text + " · Лучшее");
  }
}

TEST(QueueSummary, LineBarTitleAndButtons) {
  struct Member {
    std::string_view state;
    // Left empty when the size is unknown; such a job adds nothing to the overall sum but still
    // counts in the number it is divided by.
    std::optional<double> fraction = {};
  };
  struct Case {
    const char* name;
    std::vector<Member> jobs;
    std::string line;
    std::optional<double> percent;
    std::string title;
    bool clear;
  };
  // The percentage is the mean over the jobs, and exists only while something is running or
  // queued. In the row with every state, 0.2 for the running job, 3 for the done and failed ones
  // and 0.9 for the stopped one make 4.1 / 7, about 58.6, so the title says 59%. Clearing is
  // enabled by done or failed jobs, not by stopped ones.
  const Case cases[] = {
      {"no jobs", {}, "", {}, "Pelmora", false},
      {"one at 50 % and one queued",
       {{RUNNING, 0.5}, {QUEUED}},
       "Загружается 1 · В очереди 1",
       25,
       "25% · Pelmora",
       false},
      {"only stopped jobs", {{STOPPED, 0.4}, {STOPPED}}, "Остановлено 2", {}, "Pelmora", false},
      {"every state: ended jobs of the batch count whole, a stopped one by its fraction",
       {{RUNNING, 0.2}, {RUNNING}, {QUEUED}, {DONE, 1}, {DONE, 1}, {FAILED}, {STOPPED, 0.9}},
       "Загружается 2 · В очереди 1 · Готово 2 · Ошибок 1 · Остановлено 1",
       100.0 * (0.2 + 3 + 0.9) / 7,
       "59% · Pelmora",
       true},
      {"finished only", {{DONE, 1}, {FAILED}}, "Готово 1 · Ошибок 1", {}, "Pelmora", true},
      {"the title's half goes to the even neighbour",
       {{RUNNING, 0.125}},
       "Загружается 1",
       12.5,
       "12% · Pelmora",
       false},
      {"and up when that is even", {{RUNNING, 0.375}}, "Загружается 1", 37.5, "38% · Pelmora", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobTable jobs;
    for (const Member& m : c.jobs) {
      Job& job =
          jobs.add(std::make_unique<Job>(job_iid(static_cast<long long>(jobs.size()) + 1), URL, options()));
      job.state = m.state;
      job.progress.fraction = m.fraction;
    }
    const QueueSummary s = queue_summary(jobs, true, false);
    EXPECT_EQ(s.line, c.line);
    // Fatal on purpose: it guarantees that both sides hold a value before the block below
    // dereferences them.
    ASSERT_EQ(s.percent.has_value(), c.percent.has_value());
    if (c.percent) {
      EXPECT_DOUBLE_EQ(*s.percent, *c.percent);
    }
    EXPECT_EQ(s.window_title, c.title);
    EXPECT_EQ(s.clear_enabled, c.clear);
    EXPECT_TRUE(s.update_enabled);
  }
}

// The overall figure through a batch's life. Each step changes the jobs as
// the queue does and gives the figure after it; `down` marks the steps after
// which it may be lower (a job added or restarted).
TEST(QueueSummary, TheOverallFigureOnlyGoesDownWhenAJobIsAddedOrRestarted) {
  JobTable jobs;
  // Counts batch jobs already removed from the table. They go on counting as whole, so clearing
  // away a finished job doesn't lower the figure.
  long long left = 0;
  // Looks the job up on each use. A step may name only a job that is in the table at that point,
  // since the result is dereferenced unchecked.
  auto job = [&](int n) -> Job& { return *jobs.find(job_iid(n)); };
  long long next = 1;
  // Ids keep rising and are not reused after a removal, so job 4 is still the fourth link added.
  auto add = [&] { jobs.add(std::make_unique<Job>(job_iid(next++), URL, options())); };
  auto run = [&](int n, double fraction) {
    job(n).state = RUNNING;
    job(n).progress.fraction = fraction;
  };
  auto remove = [&](int n) {
    // The flag must be read before the removal, which ends the job's life. A job outside the
    // current batch isn't counted, as it has no share in the figure.
    if (jobs.find(job_iid(n))->in_batch) ++left;
    jobs.remove(job_iid(n));
  };
  struct Step {
    const char* name;
    // Returns nothing, which the fatal assertion used in one step requires.
    std::function<void()> change;
    std::optional<double> percent;
    bool down = false;
  };
  // Clearing the first job keeps (1 + 0.3 + 0) / 3 = 43.3%, with the 1 now coming from the removed
  // count. When the third fails, nothing is active and the batch ends. The continued second job
  // therefore starts alone at 0: the failed third and the earlier removal no longer count. Later,
  // removing it while running counts it whole, giving (1 + 0) / 2 = 50%.
  const std::vector<Step> steps = {
      {"three links added", [&] { add(), add(), add(); }, 0, true},
      {"the first runs, size still unknown", [&] { job(1).state = RUNNING; }, 0},
      {"the first at 60 %", [&] { run(1, 0.6); }, 20},
      {"the first done: the queued two hold their shares", [&] { job(1).state = DONE; }, 100.0 / 3},
      {"the second at 30 %", [&] { run(2, 0.3); }, 130.0 / 3},
      {"the finished first cleared away", [&] { remove(1); }, 130.0 / 3},
      {"the second stopped at 30 %", [&] { job(2).state = STOPPED; }, 130.0 / 3},
      {"the third fails at once", [&] { run(3, 0), job(3).state = FAILED; }, {}},
      {"the stopped second continued", [&] { ASSERT_TRUE(requeue(job(2))); }, 0, true},
      {"it resumes at 40 %", [&] { run(2, 0.4); }, 40},
      {"a fourth link added", [&] { add(); }, 20, true},
      {"the second removed while running", [&] { remove(2); }, 50},
      {"the fourth at 10 %", [&] { run(4, 0.1); }, 55},
      {"the fourth done", [&] { job(4).state = DONE; }, {}},
      {"a new link: a new batch", [&] { add(); }, 0, true},
  };
  std::optional<double> before;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    // Runs after every change and before the summary. It has to clear the removed count once
    // nothing is active; with a leftover 1, the step that continues the second job would show 50%
    // instead of 0.
    end_batch_if_idle(jobs, left);
    const QueueSummary s = queue_summary(jobs, true, false, left);
    ASSERT_EQ(s.percent.has_value(), step.percent.has_value());
    if (!s.percent) {
      // No figure means the batch is over, so the next one has nothing to be compared with and may
      // start from 0.
      before.reset();
      continue;
    }
    EXPECT_NEAR(*s.percent, *step.percent, 1e-9);
    // The mark decides the result only when the fourth link is added, from 40 down to 20. The
    // other marked steps have no earlier figure to compare.
    if (before && !step.down) {
      // Unlike the check above, this one has no tolerance, so a step that should hold the figure
      // may not lose even a rounding error.
      EXPECT_GE(*s.percent, *before);
    }
    before = s.percent;
  }
}

TEST(QueueSummary, UpdateButtonNeedsYtDlpAndNoUpdate) {
  // An empty queue is enough, because the button depends only on the two flags: yt-dlp must be
  // there and no update may be running. All four combinations follow.
  const JobTable jobs;
  EXPECT_TRUE(queue_summary(jobs, true, false).update_enabled);
  EXPECT_FALSE(queue_summary(jobs, true, true).update_enabled);
  EXPECT_FALSE(queue_summary(jobs, false, false).update_enabled);
  EXPECT_FALSE(queue_summary(jobs, false, true).update_enabled);
}

}  // namespace
}  // namespace pelmora
