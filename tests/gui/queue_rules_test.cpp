/*
 * Tests the rules of the download queue on jobs built by hand: how a run's end is judged, which
 * jobs may start, which links repeat, which temporary folders go, and how the log is bounded. A
 * test sets a job's state, feeds it lines of output through its progress where a run matters,
 * calls the rule and compares what it returned with what it left in the job. For a run the order
 * counts: output first, then the check for another run under a free name, then finish_run, which
 * settles state, hint, files and progress together. Many tests are tables whose rows start from a
 * fresh Job or JobTable, so no row inherits state from the one before.
 */
#include "gui/queue_rules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/placement.h"
#include "engine/temp_dirs.h"
#include "platform/process_task.h"
#include "platform/utf8_path.h"
#include "support/support.h"

namespace pelmora {
namespace {

// The default link of the helpers below. Two jobs added without a link of their own are therefore
// twins, so tests that need unrelated jobs append something such as "&n=1".
const std::string URL = "https://example.com/watch?v=abc";

// Two calls with the same arguments give equal options, which the duplicate and folder tests rely
// on. Fields other than folder and quality stay at the defaults of Options.
Options options(std::string quality = "best", std::string folder = "/downloads") {
  Options o;
  o.folder = std::move(folder);
  o.quality = std::move(quality);
  return o;
}

// A task that was never started, as a stop request leaves it: only its flag.
std::shared_ptr<platform::ProcessTask> task(bool stopped) {
  auto t = platform::ProcessTask::create({"yt-dlp"}, nullptr, nullptr);
  if (stopped) t->stop();
  return t;
}

// Adds a job already in the given state, skipping the transitions that would lead there. The
// reference stays usable after later additions, because the table holds its jobs by pointer.
Job& add(JobTable& jobs, std::string_view state, const std::string& url = URL, Options opts = options()) {
  // The iid comes from the table's size, so jobs are job1, job2 and so on in order of addition.
  // This holds only until a removal: with job2 gone from four jobs, the next iid would be job4
  // again, and the table throws on a repeated iid.
  Job& job = jobs.add(std::make_unique<Job>(job_iid(static_cast<long long>(jobs.size()) + 1), url, opts));
  job.state = state;
  return job;
}

// Feeds yt-dlp's output to the job's progress. Lines written "@@P …",
// "@@V …", "@@D …" and "@@F …" here stand for the lines of the job's own run,
// which carry its token.
void feed(Job& job, const std::string& line) {
  // The size check comes first because line[3] is read after it. `@@F "/d/a.mp4"` matches, with
  // one letter between the marker and the space; "[download] …" does not and is passed on
  // unchanged.
  const bool own = line.size() >= 4 && line.starts_with("@@") && line[3] == ' ';
  // The token goes between "@@" and the letter, so "@@F …" becomes "@@<token>F …". It is read at
  // the time of the call: begin_run changes the token, so lines fed after it belong to the new
  // run.
  job.progress.feed(own ? "@@" + job.progress.token() + line.substr(2) : line);
}

// Keeps the order of the list, so comparing the result also checks the order in which jobs were
// picked.
std::vector<std::string> iids(const std::vector<Job*>& jobs) {
  std::vector<std::string> out;
  for (const Job* job : jobs) out.push_back(job->iid);
  return out;
}

// The outcome of a run, from yt-dlp's output as the job's progress reads it.
TEST(FinishRun, OutcomeTable) {
  const std::string file = R"(@@F "/downloads/Clip [abc].mp4")";
  // This plain line is not proof by itself, since text from the web can contain the same words. It
  // counts only together with the run's own "@@D" line below; the rows with and without that line
  // show the difference.
  const std::string already = "[download] /downloads/Clip [abc].mp4 has already been downloaded";
  const std::string downloaded = R"(@@D "/downloads/Clip [abc].mp4")";
  const std::string progress_line =
      R"(@@P {"status": "downloading", "downloaded_bytes": 10, "total_bytes": 100})";
  // A row lists what goes into finish_run and what must come out. The members with defaults stand
  // last so that most rows can leave them out.
  struct Case {
    const char* name;
    std::vector<std::string> output;
    bool stop_requested;
    // Wide enough for the range the rows use, from -1 for a process that could not start to 128
    // plus a signal number.
    std::int64_t code;
    // Compared as a whole, so a field that a row does not name is also checked, at its default in
    // RunOutcome.
    RunOutcome expected;
    // The files the job must list after finish_run. A stopped run keeps the ones it had finished.
    std::vector<std::string> files_after = {};
    bool ffmpeg = true;  // whether the program found ffmpeg
  };
  const std::string private_hint = "Закрытое видео: нужны cookies аккаунта с доступом.";
  const std::string gone_hint = "Видео недоступно: удалено или неверная ссылка.";
  // The protocol in this line is what leads to the MPEG-TS note, and only when ffmpeg is absent:
  // the two HLS rows feed the same output and differ in that flag alone.
  const std::string hls = R"(@@V {"id": "index", "ext": "mp4", "protocol": "m3u8_native"})";
#ifdef _WIN32
  const std::string install = "winget install Gyan.FFmpeg";
  // A process ended from outside has whatever code its killer gave it.
  const std::string killed = "yt-dlp завершился с кодом 137", terminated = "yt-dlp завершился с кодом 143";
#else
  const std::string install = "sudo apt install ffmpeg";
  // Here a code above 128 is read as 128 plus a signal: 137 - 128 = 9 and 143 - 128 = 15. 128
  // itself would give signal 0, so it is reported as a plain exit code.
  const std::string killed =
      "Процесс yt-dlp завершён извне (сигнал 9). Нажмите «Повторить»: загрузка продолжится с того же места.";
  const std::string terminated =
      "Процесс yt-dlp завершён извне (сигнал 15). Нажмите «Повторить»: загрузка продолжится с того же места.";
#endif
  const std::string mpegts = "Файл в формате MPEG-TS, а не MP4: нужен ffmpeg. Установка: " + install;
  const std::string needs_ffmpeg = "Нужен ffmpeg: здесь видео и звук идут отдельно. Установка: " + install;
  // One error line with three different hints in the rows below: install ffmpeg when it is absent,
  // choose another quality when it is present, install a JavaScript runtime when the warning about
  // it came first.
  const std::string no_format =
      "ERROR: [generic] manifest: Requested format is not available. Use --list-formats for a list of "
      "available formats";
  // The rows fix an order of precedence. A stop request wins; otherwise finished files or exit
  // code 0 make the run done; otherwise it failed. The hint is that of the last error: 404 then
  // private gives the private hint, private then 404 gives the other one. With no error line the
  // hint comes from the exit code. The folder is kept after a stop, after a failure and when files
  // came with errors, as a restart can still use it.
  const Case cases[] = {
      {"stop requested wins over files and errors",
       {progress_line, "ERROR: [site] abc: Private video", file},
       true,
       0,
       {.state = "stopped", .log_line = "Остановлено. Недокачанные файлы сохранены для продолжения."},
       {"/downloads/Clip [abc].mp4"}},
      {"files and errors: done, folder kept for a restart",
       {"ERROR: [site] a1: HTTP Error 404: Not Found", "ERROR: [site] a2: Private video", file},
       false,
       1,
       {.state = "done",
        .hint = private_hint,
        .log_line = "Не удалось скачать элементов: 2. " + private_hint,
        .complete = true,
        .fix = HintFix::set_up_cookies},
       {"/downloads/Clip [abc].mp4"}},
      {"clean done: folder removed",
       {progress_line, file},
       false,
       0,
       {.state = "done", .remove_temp_dir = true, .complete = true},
       {"/downloads/Clip [abc].mp4"}},
      {"files count as a result whatever the code",
       {file},
       false,
       1,
       {.state = "done", .remove_temp_dir = true, .complete = true},
       {"/downloads/Clip [abc].mp4"}},
      {"exit 0 without files or errors: done with no files",
       {},
       false,
       0,
       {.state = "done", .remove_temp_dir = true, .complete = true}},
      {"failed with errors: hint of the last one",
       {"ERROR: [site] abc: Private video", "ERROR: [site] abc: HTTP Error 404: Not Found"},
       false,
       1,
       {.state = "failed", .hint = gone_hint, .log_line = "Причина: " + gone_hint}},
      {"exit 0 with an error line: web text forged it",
       {"ERROR: [site] abc: HTTP Error 404: Not Found"},
       false,
       0,
       {.state = "done", .remove_temp_dir = true, .complete = true}},
      {"failed without errors: hint from the exit code",
       {progress_line},
       false,
       2,
       {.state = "failed",
        .hint = "yt-dlp завершился с кодом 2",
        .log_line = "Причина: yt-dlp завершился с кодом 2"}},
      {"a process that could not start: its error line is the hint",
       {"ERROR: не удалось запустить /bin/yt-dlp: [Errno 2] No such file or directory"},
       false,
       -1,
       {.state = "failed",
        .hint = "не удалось запустить /bin/yt-dlp: [Errno 2] No such file or directory",
        .log_line = "Причина: не удалось запустить /bin/yt-dlp: [Errno 2] No such file or directory"}},
      {"already downloaded ends done with that file, whatever the code",
       {already, downloaded, "ERROR: [site] abc: unable to rename file"},
       false,
       1,
       {.state = "done", .remove_temp_dir = true, .complete = true},
       {"/downloads/Clip [abc].mp4"}},
      {"already downloaded, but stopped",
       {already, downloaded},
       true,
       1,
       {.state = "stopped", .log_line = "Остановлено. Недокачанные файлы сохранены для продолжения."}},
      {"already downloaded after downloading something: judged as usual",
       {progress_line, already, downloaded, "ERROR: [site] abc: HTTP Error 404: Not Found"},
       false,
       1,
       {.state = "failed", .hint = gone_hint, .log_line = "Причина: " + gone_hint}},
      {"already downloaded, said by web text only: judged as usual",
       {already, "ERROR: [site] abc: HTTP Error 404: Not Found"},
       false,
       1,
       {.state = "failed", .hint = gone_hint, .log_line = "Причина: " + gone_hint}},
      {"killed from outside (128 + SIGKILL)",
       {progress_line},
       false,
       137,
       {.state = "failed", .hint = killed, .log_line = "Причина: " + killed}},
      {"ended from outside (128 + SIGTERM)",
       {},
       false,
       143,
       {.state = "failed", .hint = terminated, .log_line = "Причина: " + terminated}},
      {"128 itself is no signal",
       {},
       false,
       128,
       {.state = "failed",
        .hint = "yt-dlp завершился с кодом 128",
        .log_line = "Причина: yt-dlp завершился с кодом 128"}},
      {"a killed run that printed an error: the error explains it",
       {"ERROR: [site] abc: HTTP Error 404: Not Found"},
       false,
       137,
       {.state = "failed", .hint = gone_hint, .log_line = "Причина: " + gone_hint}},
      {"HLS without ffmpeg: done, with the MPEG-TS note",
       {hls, progress_line, file},
       false,
       0,
       {.state = "done", .hint = mpegts, .log_line = mpegts, .remove_temp_dir = true, .complete = true},
       {"/downloads/Clip [abc].mp4"},
       false},
      {"HLS with ffmpeg: a plain done",
       {hls, progress_line, file},
       false,
       0,
       {.state = "done", .remove_temp_dir = true, .complete = true},
       {"/downloads/Clip [abc].mp4"}},
      {"streams apart without ffmpeg: the hint asks for ffmpeg",
       {no_format},
       false,
       1,
       {.state = "failed", .hint = needs_ffmpeg, .log_line = "Причина: " + needs_ffmpeg},
       {},
       false},
      {"no format with ffmpeg: another quality",
       {no_format},
       false,
       1,
       {.state = "failed",
        .hint = "Нужного качества нет. Выберите другое.",
        .log_line = "Причина: Нужного качества нет. Выберите другое.",
        .fix = HintFix::update_ytdlp}},
      // yt-dlp's own warning before the failure says why the formats are gone.
      {"no format after the warning of a missing JavaScript runtime: how to install one",
       {"WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is enabled by default; "
        "to use another runtime add  --js-runtimes RUNTIME[:PATH]  to your command/config. YouTube "
        "extraction without a JS runtime has been deprecated, and some formats may be missing. See  "
        "https://github.com/yt-dlp/yt-dlp/wiki/EJS  for details on installing one",
        no_format},
       false,
       1,
       {.state = "failed",
        .hint = std::string(JS_RUNTIME_HINT),
        .log_line = "Причина: " + std::string(JS_RUNTIME_HINT),
        .fix = HintFix::install_js_runtime}},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; without it a failed check in the loop would not tell
    // which case broke.
    SCOPED_TRACE(c.name);
    Job job("job1", URL, options());
    job.state = RUNNING;
    // The rows that expect remove_temp_dir depend on this: a job without a temporary folder never
    // reports one to remove, however well it ended.
    job.temp_dir = job_temp_dir(URL, job.options);
    for (const std::string& line : c.output) feed(job, line);
    // Set after the feeding and for every row, so that the last check of the loop proves
    // finish_run clears these values even where the output held no progress line.
    job.progress.speed = 1000;
    job.progress.eta = 5;
    job.progress.retry = "1 из 10";
    // Must be read before finish_run. Output alone can bring the fraction to 1.0, and finish_run
    // does not lower it again, so a row that expects no completion has to allow for that.
    const bool was_complete = job.progress.fraction == 1.0;

    // The outcome is what the caller acts on, while the same state and hint are also written into
    // the job. Both are checked below, since they must agree.
    const RunOutcome outcome = finish_run(job, c.stop_requested, c.code, c.ffmpeg);
    EXPECT_EQ(outcome, c.expected);
    EXPECT_EQ(job.state, c.expected.state);
    EXPECT_EQ(job.hint, c.expected.hint);
    EXPECT_EQ(job.progress.fraction == 1.0, c.expected.complete || was_complete);
    EXPECT_EQ(job.progress.files, c.files_after);
    EXPECT_FALSE(job.progress.speed || job.progress.eta || job.progress.retry);
  }
}

// The error comes before the "already downloaded" lines here, while the table has it after them.
// In both orders the file counts and the run is done despite exit code 1.
TEST(FinishRun, AlreadyDownloadedDropsTheErrors) {
  Job job("job1", URL, options());
  job.state = RUNNING;
  feed(job, "ERROR: [site] abc: something went wrong");
  feed(job, "[download] /downloads/a.mp4 has already been downloaded");
  feed(job, R"(@@D "/downloads/a.mp4")");
  finish_run(job, false, 1);
  EXPECT_TRUE(job.progress.errors.empty());
  EXPECT_EQ(job.progress.files, std::vector<std::string>{"/downloads/a.mp4"});
}

// Playlist entries whose names were taken run again by their numbers; the
// files and errors of the run before stay the job's, and a stopped run of
// those entries keeps them for its restart.
TEST(FinishRun, TakenEntriesRunAgainAndTheRunBeforeStaysTheJobs) {
  Job job("job1", URL, options());
  job.state = RUNNING;
  // Set by hand to what a run leaves when names were taken: the name found in use, and the
  // playlist numbers of the entries it concerns.
  job.name_taken = "002 - b [b].mp4";
  job.taken_items = {2, 4};
  feed(job, R"(@@F "/d/Mix/001 - a [a].mp4")");
  feed(job, "ERROR: [generic] c: HTTP Error 404: Not Found");
  // Has to be asked before finish_run, because a job that runs again goes back to the queue
  // instead of being finished. A stop request overrules it, as the next line shows.
  ASSERT_TRUE(runs_again_under_free_name(job, false));
  EXPECT_FALSE(runs_again_under_free_name(job, true));
  queue_under_free_name(job, 1);
  EXPECT_EQ(job.state, QUEUED);
  // The coming run stages its files instead of placing them, and it is limited to the entries
  // listed in free_name_items, which become the argument "2,4".
  EXPECT_FALSE(job.places_files);
  EXPECT_TRUE(job.stages_files());
  EXPECT_EQ(playlist_items_arg(job.free_name_items), "2,4");

  // The run of the two entries, stopped: nothing is joined yet.
  begin_run(job);
  // A staged path from the stopped run. It must not turn up in the final list: the next begin_run
  // starts the progress afresh, and only the files kept from the first run are joined in.
  feed(job, R"(@@F "/d/.tmp/.out/Mix/002 - b [b].mp4")");
  finish_run(job, true, 1);
  EXPECT_EQ(job.state, STOPPED);
  // Still set after the stop, so a restart again runs entries 2 and 4 and not the whole playlist.
  EXPECT_EQ(job.free_name_items, (std::vector<long long>{2, 4}));
  // It ran to its end: both runs' files and errors.
  begin_run(job);
  feed(job, R"(@@F "/d/Mix/002 - b [b] (2).mp4")");
  feed(job, R"(@@F "/d/Mix/004 - d [d] (2).mp4")");
  // This run met no taken name, so there is nothing left to repeat and the job can be finished. An
  // answer of true here would send it round again.
  EXPECT_FALSE(runs_again_under_free_name(job, false));
  const RunOutcome outcome = finish_run(job, false, 0);
  EXPECT_EQ(outcome.state, DONE);
  // The kept file of the first run comes before those of this one. The first run's error also
  // survives, although this run ended with code 0.
  EXPECT_EQ(job.progress.files,
            (std::vector<std::string>{"/d/Mix/001 - a [a].mp4", "/d/Mix/002 - b [b] (2).mp4",
                                      "/d/Mix/004 - d [d] (2).mp4"}));
  EXPECT_EQ(job.progress.errors, std::vector<std::string>{"[generic] c: HTTP Error 404: Not Found"});
  // Once joined, the kept files are emptied and staging is off, so a later run of this job starts
  // without leftovers of these two.
  EXPECT_FALSE(job.stages_files());
  EXPECT_TRUE(job.kept_files.empty());
}

// yt-dlp found the video's file there, but its post-processing of that file
// failed (another run rewrote the same file at the same moment), so no line
// named the file finished: the file is the job's only when its record names
// the same address. Otherwise the video runs again under a free name.
TEST(FinishRun, AFileFoundButNeverFinishedIsTheJobsOnlyWithItsAddress) {
  const struct {
    const char* name;
    // With nullopt no source is recorded at all, which is a different case from a record that
    // names another address. Both must refuse the claim.
    std::optional<std::string> recorded;
    bool claimed;
  } cases[] = {
      {"same address", URL, true},
      {"another address", "https://example.com/other", false},
      {"no record", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, so that a source recorded for the file in one row cannot answer
    // for the next.
    test::TempDir folder;
    const std::filesystem::path file = folder / "clip [clip].mp4";
    test::write_file(file, "video");
    if (c.recorded) record_source(file, *c.recorded);
    Job job("job1", URL, options());
    job.state = RUNNING;
    const std::string path = platform::to_utf8(file);
    feed(job, "[download] " + path + " has already been downloaded");
    // The program's own lines quote a path as JSON: a Windows path's
    // backslashes are escaped there.
    feed(job, "@@D " + nlohmann::json(path).dump());
    feed(job, "ERROR: Postprocessing: [Errno 2] No such file or directory");
    // The precondition of the claim: the plain line and the "@@D" line together set this flag, and
    // the error that follows does not clear it. Without it the checks below would test some other
    // path.
    ASSERT_TRUE(job.progress.already_downloaded);
    // The claim is tried first and the question of another run comes after it, and the two answers
    // must be opposite: a file that is the job's own needs no second run, one that is not needs a
    // free name.
    EXPECT_EQ(claim_existing_file(job), c.claimed);
    EXPECT_EQ(runs_again_under_free_name(job, false), !c.claimed);
    if (c.claimed) {
      // Exit code 1 and the post-processing error no longer count once the file is claimed.
      const RunOutcome outcome = finish_run(job, false, 1);
      EXPECT_EQ(outcome.state, DONE);
      EXPECT_EQ(job.progress.files, std::vector<std::string>{path});
    } else {
      // Only the file's own name is kept, without its folder. The flag is dropped as well, so the
      // refused file is not taken for this job's result later.
      EXPECT_EQ(job.name_taken, "clip [clip].mp4");
      EXPECT_FALSE(job.progress.already_downloaded);
    }
  }
}

// A clean exit with code 0 would otherwise ask for the folder's removal, as the outcome table
// shows. Here temp_dir was never set, so there is nothing to remove.
TEST(FinishRun, NoFolderToRemoveWithoutATemporaryFolder) {
  Job job("job1", URL, options());
  job.state = RUNNING;
  const RunOutcome outcome = finish_run(job, false, 0);
  EXPECT_EQ(outcome.state, "done");
  EXPECT_FALSE(outcome.remove_temp_dir);
}

// The program log's one line for a run that ended.
TEST(FinishRun, LogLineForEachEnd) {
  const struct {
    const char* name;
    std::string_view state;
    std::vector<std::string> files, errors;
    std::string hint, line;
  } cases[] = {
      {"done", DONE, {"/d/a.mp4", "/d/a.ru.srt"}, {}, "", "Загрузка job1 завершена, файлов: 2."},
      {"done with errors",
       DONE,
       {"/d/a.mp4"},
       {"x"},
       "Видео недоступно: удалено или неверная ссылка.",
       "Загрузка job1 завершена с ошибками: Видео недоступно: удалено или неверная ссылка."},
      {"failed",
       FAILED,
       {},
       {"x"},
       "Ссылка обрезана: скопируйте её целиком и добавьте снова.",
       "Загрузка job1 не удалась: Ссылка обрезана: скопируйте её целиком и добавьте снова."},
      {"stopped", STOPPED, {}, {}, "", "Загрузка job1 остановлена."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Job job("job1", URL, options());
    // The fields are set directly, without finish_run, because the line is built from what the job
    // holds at the end. For a job with errors it shows the hint and not the raw error: "x" appears
    // in no expected line. The count of files includes subtitles, hence 2 in the first row.
    job.state = c.state;
    job.progress.files = c.files;
    job.progress.errors = c.errors;
    job.hint = c.hint;
    EXPECT_EQ(finish_log_line(job), c.line);
  }
}

TEST(Duplicates, SameLinkAndFolderRefusedUntilDone) {
  struct Case {
    std::string_view state;
    bool refused;
  };
  // Only a finished job lets the same link in again. A stopped or failed one still blocks it,
  // since that job can be restarted and would use the same folder.
  const Case cases[] = {{QUEUED, true}, {RUNNING, true}, {STOPPED, true}, {FAILED, true}, {DONE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state));
    JobTable jobs;
    add(jobs, c.state);
    EXPECT_EQ(is_duplicate(jobs, URL, options()), c.refused);
  }
}

TEST(Duplicates, AnotherFormatOrFolderIsANewJob) {
  JobTable jobs;
  add(jobs, RUNNING);
  struct Case {
    const char* name;
    std::string url;
    Options opts;
    bool refused;
  };
  // Takes the default options and changes only what the row names, so a different answer can come
  // from that change alone.
  auto with = [](auto change) {
    Options o = options();
    change(o);
    return o;
  };
  const Case cases[] = {
      {"same everything", URL, options(), true},
      {"options that do not decide the folder", URL, with([](Options& o) {
         // These three change how the download is made but not which folder it uses, so even
         // together they do not make a new job. Each of the later rows that changes one deciding
         // option does.
         o.proxy = "http://127.0.0.1:3128";
         o.cookies_browser = "firefox";
         o.speed_limit_mb = "2";
       }),
       true},
      {"other link", URL + "&t=1", options(), false},
      {"other quality", URL, options("720"), false},
      {"other container", URL, with([](Options& o) { o.container = "mkv"; }), false},
      {"other folder", URL, options("best", "/elsewhere"), false},
      {"H.264 preference", URL, with([](Options& o) { o.prefer_h264 = false; }), false},
      {"playlist switch", URL, with([](Options& o) { o.playlist = true; }), false},
      {"subtitles switch", URL, with([](Options& o) { o.subtitles = true; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_duplicate(jobs, c.url, c.opts), c.refused);
  }
}

TEST(Duplicates, ADoneJobDoesNotHideAnUnfinishedTwin) {
  JobTable jobs;
  add(jobs, DONE);
  // The unfinished twin comes second on purpose: a search that stopped at the first job with the
  // same link would see the done one and let the link in.
  add(jobs, STOPPED);
  EXPECT_TRUE(is_duplicate(jobs, URL, options()));
}

TEST(Notices, AddingLinks) {
  EXPECT_EQ(no_links_notice(""), "Вставьте ссылку на видео.");
  // A no-break space and an em space count as blank too, so such text gets the request to paste a
  // link and not the message that none was found.
  EXPECT_EQ(no_links_notice(" \t\r\n\u00a0\u2003"), "Вставьте ссылку на видео.");
  EXPECT_EQ(no_links_notice("no links here"), "В тексте не найдено ссылок.");
  EXPECT_EQ(skipped_notice(1), "Пропущено повторов: 1. Эти ссылки уже в очереди.");
  EXPECT_EQ(skipped_notice(12), "Пропущено повторов: 12. Эти ссылки уже в очереди.");
}

TEST(Scheduling, LimitTwoAndFiveJobs) {
  JobTable jobs;
  for (int i = 0; i < 5; ++i) add(jobs, QUEUED, URL + "&n=" + std::to_string(i));
  // jobs_to_start only picks; the caller has to mark the jobs as running. Without that step the
  // second call would return the same two jobs, because their places would still look free.
  auto start = [&] {
    std::vector<Job*> picked = jobs_to_start(jobs, 2, false);
    for (Job* job : picked) job->state = RUNNING;
    return iids(picked);
  };
  EXPECT_EQ(start(), (std::vector<std::string>{"job1", "job2"}));
  EXPECT_TRUE(start().empty());  // both places taken
  jobs.find("job2")->state = DONE;
  // One of the two places is free after job2, so one job starts. Below, job1 and job3 both end,
  // which frees two places for job4 and job5. Done, failed and stopped jobs all give up their
  // place.
  EXPECT_EQ(start(), std::vector<std::string>{"job3"});
  jobs.find("job1")->state = FAILED;
  jobs.find("job3")->state = STOPPED;
  EXPECT_EQ(start(), (std::vector<std::string>{"job4", "job5"}));
}

TEST(Scheduling, ARestartedOlderJobGoesFirst) {
  JobTable jobs;
  add(jobs, RUNNING, URL + "&n=1");
  Job& older = add(jobs, STOPPED, URL + "&n=2");
  add(jobs, QUEUED, URL + "&n=3");
  ASSERT_TRUE(requeue(older));
  // Limit 2 with one job running leaves one place. It goes to job2, since requeue keeps a job
  // where it was in the table and picking follows the table's order, not the time of queueing.
  EXPECT_EQ(iids(jobs_to_start(jobs, 2, false)), std::vector<std::string>{"job2"});
  EXPECT_EQ(iids(jobs_to_start(jobs, 3, false)), (std::vector<std::string>{"job2", "job3"}));
}

TEST(Scheduling, NothingStartsWhileUpdatingOrOverTheLimit) {
  JobTable jobs;
  add(jobs, RUNNING, URL + "&n=1");
  add(jobs, RUNNING, URL + "&n=2");
  add(jobs, QUEUED, URL + "&n=3");
  // Three places are free here (5 - 2), so it is the update flag alone that holds job3 back.
  EXPECT_TRUE(jobs_to_start(jobs, 5, true).empty());
  // A limit lowered below the running count holds new starts back.
  EXPECT_TRUE(jobs_to_start(jobs, 1, false).empty());
  // 3 - 2 leaves exactly one place. With limit 1 above, the difference is below zero and has to
  // count as no place at all.
  EXPECT_EQ(iids(jobs_to_start(jobs, 3, false)), std::vector<std::string>{"job3"});
}

TEST(Runs, BeginAndRequeue) {
  Job job("job7", URL, options());
  job.hint = "old hint";
  // Gives the fraction a value (10 of 100), so that the check after begin_run shows it was really
  // reset.
  feed(job, R"(@@P {"status": "downloading", "downloaded_bytes": 10, "total_bytes": 100})");
  const std::string token = job.progress.token();
  // Returns the opening lines for the log but does not add them: the log holds only the three
  // entries pushed below when the test ends.
  const auto lines = begin_run(job);
  // Every run has a token of its own.
  EXPECT_NE(job.progress.token(), token);
  EXPECT_EQ(lines[0], "Запуск: " + URL);
  EXPECT_EQ(lines[1], "Папка: /downloads");
  EXPECT_EQ(job.state, "running");
  EXPECT_TRUE(job.hint.empty());
  EXPECT_FALSE(job.progress.fraction);
  // The folder follows from the link and the options, so another run of the same job finds the
  // same folder and can continue from the files in it.
  EXPECT_EQ(job.temp_dir, job_temp_dir(URL, job.options));

  // A job that waits or runs is refused and left untouched; queueing it again could start it
  // twice.
  for (std::string_view state : {QUEUED, RUNNING}) {
    job.state = state;
    EXPECT_FALSE(requeue(job));
    EXPECT_EQ(job.state, state);
  }
  // A done job may be queued again too. Hint and progress are cleared, while the folder and the
  // log stay.
  for (std::string_view state : {STOPPED, FAILED, DONE}) {
    job.state = state;
    job.hint = "hint";
    job.progress.fraction = 0.5;
    job.log.push("kept");
    EXPECT_TRUE(requeue(job));
    EXPECT_EQ(job.state, "queued");
    EXPECT_TRUE(job.hint.empty());
    EXPECT_FALSE(job.progress.fraction);
    EXPECT_EQ(job.temp_dir, job_temp_dir(URL, job.options));
  }
  // One entry for each pass of the loop: requeue never empties the log.
  EXPECT_EQ(job.log.size(), 3u);
}

// Deleting a job whose folder another job may still use.
TEST(Deleting, FolderInUseRule) {
  struct Case {
    const char* name;
    std::string_view state;
    bool errors;
    std::optional<std::string_view> other;  // state of a second job with the same folder
    bool removed;
    // A queued job that never ran has no temp_dir to compare, yet it will use the folder that its
    // link and options give. The rule therefore has to work that folder out, or the twin would
    // lose files it is about to continue from.
    bool other_ran = true;  // false: the second job never started and has no temp_dir yet
  };
  // Two conditions decide. The deleted job must have something left, so one that is cleanly done
  // answers no; and no running or queued job may share the folder. Stopped and finished twins do
  // not hold it.
  const Case cases[] = {
      {"stopped", STOPPED, false, {}, true},
      {"failed", FAILED, false, {}, true},
      {"running (removed while running)", RUNNING, false, {}, true},
      {"queued after an earlier run", QUEUED, false, {}, true},
      {"done with errors", DONE, true, {}, true},
      {"cleanly done: already removed when it finished", DONE, false, {}, false},
      {"in use by a running twin", DONE, true, RUNNING, false},
      {"in use by a queued twin", STOPPED, false, QUEUED, false},
      {"a stopped twin does not use it", FAILED, false, STOPPED, true},
      {"a done twin does not use it", DONE, true, DONE, true},
      {"in use by a queued twin that never ran", DONE, true, QUEUED, false, false},
      {"in use by a queued twin that never ran, stopped", STOPPED, false, QUEUED, false, false},
      {"a stopped twin that never ran does not use it", FAILED, false, STOPPED, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobTable jobs;
    Job& job = add(jobs, c.state);
    job.temp_dir = job_temp_dir(job.url, job.options);
    if (c.errors) job.progress.errors = {"[site] abc: HTTP Error 404: Not Found"};
    if (c.other) {
      Job& twin = add(jobs, *c.other);
      if (c.other_ran) twin.temp_dir = job.temp_dir;
    }
    // Another job elsewhere never matters: another link, or the same link
    // in another quality that has not started yet.
    Job& stranger = add(jobs, RUNNING, URL + "&other");
    stranger.temp_dir = job_temp_dir(stranger.url, stranger.options);
    add(jobs, QUEUED, URL, options("720"));

    // Removed from the table before the question is asked, or a running or queued job would count
    // as a user of its own folder. The table hands over ownership, so the job is still there to be
    // judged.
    const std::unique_ptr<Job> deleted = jobs.remove(job.iid);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(removes_temp_dir(jobs, *deleted), c.removed);
  }
}

// Queued like the row "queued after an earlier run", but with no temp_dir set: that field, and not
// the state, tells whether a folder was ever used.
TEST(Deleting, AJobThatNeverRanHasNoFolder) {
  JobTable jobs;
  Job& job = add(jobs, QUEUED);
  const std::unique_ptr<Job> deleted = jobs.remove(job.iid);
  EXPECT_FALSE(removes_temp_dir(jobs, *deleted));
}

// A run whose end could not be handled: only a job left running without its
// task is ended, so that it holds no place; its folder stays for the retry.
TEST(Runs, AnUnhandledEndLeavesNoJobRunning) {
  struct Case {
    std::string_view state;
    bool has_task;
    std::string_view after;
  };
  const Case cases[] = {
      {RUNNING, false, FAILED},  {RUNNING, true, RUNNING}, {DONE, false, DONE},
      {STOPPED, false, STOPPED}, {QUEUED, false, QUEUED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + (c.has_task ? " with its task" : ""));
    Job job("job1", URL, options());
    job.state = c.state;
    job.temp_dir = job_temp_dir(job.url, job.options);
    job.progress.speed = 1000.0;
    if (c.has_task) job.task = task(false);
    // Returns true only when it changed the job, which is the single case of a running job without
    // a task. A running job with its task is still alive and must be left alone.
    EXPECT_EQ(end_unhandled_run(job), c.after != c.state);
    EXPECT_EQ(job.state, c.after);
    // Checked for every row, the failed one included: its hint offers a retry, which needs the
    // folder.
    EXPECT_TRUE(job.temp_dir);
    if (c.after == FAILED) {
      EXPECT_EQ(job.hint, "Загрузка прервана внутренней ошибкой. Нажмите «Повторить».");
      EXPECT_FALSE(job.progress.speed);
    }
  }
}

TEST(PrimaryButton, CommandByState) {
  struct Case {
    std::string_view state;
    bool errors;
    PrimaryCommand command;
  };
  // Errors matter only for a done job: with them the button restarts to fetch what is missing,
  // without them it opens the result. A queued job gets the same stop command as a running one.
  const Case cases[] = {
      {RUNNING, false, PrimaryCommand::stop},     {QUEUED, false, PrimaryCommand::stop},
      {DONE, false, PrimaryCommand::open_result}, {DONE, true, PrimaryCommand::restart},
      {STOPPED, false, PrimaryCommand::restart},  {FAILED, false, PrimaryCommand::restart},
      {FAILED, true, PrimaryCommand::restart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + (c.errors ? " with errors" : ""));
    Job job("job1", URL, options());
    job.state = c.state;
    if (c.errors) job.progress.errors = {"oops"};
    EXPECT_EQ(primary_command(job), c.command);
  }
}

TEST(JobTable, KeepsTheOrderOfAdditionAndFindsByIid) {
  JobTable jobs;
  for (int i = 0; i < 4; ++i) add(jobs, QUEUED, URL + "&n=" + std::to_string(i));
  const Job* third = jobs.find("job3");
  ASSERT_TRUE(third);
  // remove hands the job back to the caller, or null when no job has that iid, so a second removal
  // is harmless.
  EXPECT_EQ(jobs.remove("job2")->iid, "job2");
  EXPECT_EQ(jobs.remove("job2"), nullptr);
  EXPECT_EQ(jobs.find("job2"), nullptr);
  // The address must survive the removal of a neighbour, because callers keep pointers and
  // references to jobs while the table changes.
  EXPECT_EQ(jobs.find("job3"), third);  // jobs stay where they are
  // The iid is written out because add() would take it from the size: three jobs are left, so it
  // would produce job4, which is still in the table.
  jobs.add(std::make_unique<Job>("job5", URL, options()));
  std::vector<std::string> order;
  for (const Job& job : std::as_const(jobs)) order.push_back(job.iid);
  EXPECT_EQ(order, (std::vector<std::string>{"job1", "job3", "job4", "job5"}));
  // A repeated iid is refused by an exception and the table keeps its four jobs; otherwise find
  // and remove could not tell the two apart.
  EXPECT_THROW(jobs.add(std::make_unique<Job>("job5", URL, options())), std::invalid_argument);
  EXPECT_EQ(jobs.size(), 4u);
  EXPECT_EQ(job_iid(1), "job1");
  EXPECT_EQ(job_iid(120), "job120");
}

TEST(JobRecord, LogKeepsTheLastEntries) {
  Job job("job1", URL, options());
  for (int i = 1; i <= 2005; ++i) job.log.push("line " + std::to_string(i));
  EXPECT_EQ(job.log.size(), LOG_LIMIT);
  EXPECT_EQ(job.log.entries().front(), "line 6");
  EXPECT_EQ(job.log.entries().back(), "line 2005");
  // The limit counts entries, not lines of text: the one with a line break takes a single place
  // out of three.
  LogRing three(3);
  for (const char* entry : {"a", "b\nsecond line", "c", "d"}) three.push(entry);
  EXPECT_EQ(three.entries(), (std::deque<std::string>{"b\nsecond line", "c", "d"}));
}

// A mebibyte line (ProcessTask's own limit) is kept as its first 4 KiB,
// cut between characters and marked; shorter entries, of one line or several,
// are kept as they are.
TEST(JobRecord, LogKeepsAtMost4KiBOfAnEntry) {
  LogRing log;
  const std::string huge = "Ж" + std::string(1 << 20, 'x');
  std::string zh;
  while (zh.size() < (std::size_t{1} << 20)) zh += "Ж";
  // Exactly at the limit, so it must stay whole and without the mark. One byte more would be cut.
  const std::string exact(4096, 'y');
  // 11 + 5000 = 5011 bytes. The limit applies to the entry as a whole, so its short first line
  // does not save the rest from being cut.
  const std::string report = "first line\n" + std::string(5000, 'z');
  for (const std::string& entry : {huge, zh, exact, report}) log.push(entry);
  ASSERT_EQ(log.size(), 4u);
  const std::deque<std::string>& kept = log.entries();
  // 2 bytes for the letter, 4091 for the x's and 3 for the mark make 4096: the mark is counted
  // within the limit.
  EXPECT_EQ(kept[0], "Ж" + std::string(4091, 'x') + "\u2026");
  // 2 bytes a letter: 2046 letters and the three bytes of the mark.
  std::string letters;
  // 2046 letters take 4092 bytes, and with the mark 4095. The one byte left cannot hold another
  // letter, so the entry ends a byte short of the limit instead of splitting a character.
  for (int i = 0; i < 2046; ++i) letters += "Ж";
  EXPECT_EQ(kept[1], letters + "\u2026");
  EXPECT_EQ(kept[2], exact);
  EXPECT_EQ(kept[3].size(), 4096u);
  EXPECT_TRUE(kept[3].starts_with("first line\nzzz"));
  for (const std::string& entry : kept) EXPECT_LE(entry.size(), LOG_ENTRY_BYTES);
  // push returns the entry as it was stored, so a caller can show the same text that the log
  // keeps.
  EXPECT_EQ(log.push("short"), "short");
}

TEST(JobRecord, StopRequestedReadsTheTaskFlag) {
  Job job("job1", URL, options());
  // A job without a task has nobody to stop and answers false, so callers need not check for a
  // task first.
  EXPECT_FALSE(job.stop_requested());
  job.task = task(false);
  EXPECT_FALSE(job.stop_requested());
  job.task = task(true);
  EXPECT_TRUE(job.stop_requested());
}

// The closing question counts what runs and what waits; with nothing
// running there is nothing to ask.
TEST(ClosingQuestion, CountsRunningAndQueuedDownloads) {
  const std::string tail =
      ". Прервать и выйти?\n\nЧтобы продолжить позже, добавьте те же ссылки с теми же настройками.";
  struct Case {
    // Only the running count decides whether to ask: three queued jobs alone give no text. Once
    // something runs, the queued ones are mentioned if there are any, with the warning that they
    // will not be saved.
    std::size_t running, queued;
    std::optional<std::string> text;
  };
  for (const Case& c :
       {Case{0, 0, std::nullopt}, Case{0, 3, std::nullopt}, Case{1, 0, "Идёт загрузок: 1" + tail},
        Case{2, 5, "Идёт загрузок: 2, и в очереди: 5 — они не сохранятся" + tail}})
    EXPECT_EQ(closing_question(c.running, c.queued), c.text) << c.running << " " << c.queued;
}

}  // namespace
}  // namespace pelmora
