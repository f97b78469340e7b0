/*
 * Decides what happens to download jobs by reading and rewriting their records, while starting
 * processes and deleting folders is left to the caller. A job moves from QUEUED through
 * jobs_to_start and begin_run to RUNNING, and finish_run then settles its progress, asks
 * run_outcome for the verdict and copies that into the record. requeue and queue_under_free_name
 * lead back to QUEUED, and the second leaves lists that a later finish_run joins to the new
 * result. The temporary folder's path ties the rules together: jobs with the same path share their
 * pieces, which decides both duplicates and what may be deleted.
 */
#include "gui/queue_rules.h"

#include <filesystem>
#include <system_error>

#include "engine/error_hints.h"
#include "engine/placement.h"
#include "engine/temp_dirs.h"
#include "engine/unicode_text.h"
#include "platform/path_guard.h"
#include "platform/process_task.h"
#include "platform/utf8_path.h"

namespace pelmora {

// Comparing folders stands in for comparing the options one by one. The folder is derived from
// each job's link and options, not read from temp_dir, so a job that has not started yet is
// compared as well.
bool is_duplicate(const JobTable& jobs, const std::string& url, const Options& options) {
  std::optional<std::string> folder;  // computed once, and only when a job has the same link
  for (const Job& job : jobs) {
    if (job.url != url || job.state == DONE) continue;
    if (!folder) folder = job_temp_dir(url, options);
    if (job_temp_dir(job.url, job.options) == *folder) return true;
  }
  return false;
}

std::string no_links_notice(std::string_view text) {
  return strip_space(text).empty() ? "Вставьте ссылку на видео." : "В тексте не найдено ссылок.";
}

std::string skipped_notice(std::size_t skipped) {
  return "Пропущено повторов: " + std::to_string(skipped) + ". Эти ссылки уже в очереди.";
}

// The pointers refer to the table's own elements, so they hold only while those jobs stay in
// place. States are not changed here: until begin_run marks a picked job RUNNING, another call
// would pick it again. With parallel 3, one job running and four queued, the first two queued jobs
// are returned.
std::vector<Job*> jobs_to_start(JobTable& jobs, int parallel, bool updating) {
  std::vector<Job*> start;
  if (updating) return start;
  // Counted over the whole table first, because a running job may stand after a queued one.
  long long running = 0;
  for (const Job& job : jobs)
    if (job.state == RUNNING) ++running;
  for (Job& job : jobs) {
    // The test is >= because the limit may lie below the running count: with 4 running and a limit
    // of 2, nothing starts.
    if (running >= parallel) break;
    if (job.state != QUEUED) continue;
    start.push_back(&job);
    ++running;
  }
  return start;
}

// free_name_items, kept_files and kept_errors are deliberately not reset here: they were set for
// the run that starts now, and finish_run still needs them.
std::array<std::string, 2> begin_run(Job& job) {
  job.progress = Progress();
  job.hint.clear();
  job.fix = HintFix::none;
  job.state = RUNNING;
  job.temp_dir = job_temp_dir(job.url, job.options);
  // Both describe a single run's name clash. Left over from the run before, they could make
  // runs_again_under_free_name queue a run that met no clash.
  job.name_taken.reset();
  job.taken_items.clear();
  return {"Запуск: " + job.url, "Папка: " + job.options.folder};
}

bool requeue(Job& job) {
  if (!is_restartable(job.state)) return false;
  if (job.state == DONE) {
    job.places_files = true;
    // Must come before the progress is reset below, which drops the list of files to be replaced.
    job.replaces = job.progress.files;
  }
  job.state = QUEUED;
  job.progress = Progress();
  job.hint.clear();
  job.fix = HintFix::none;
  // end_batch_if_idle may have taken the job out of the batch since its last run.
  job.in_batch = true;
  return true;
}

// Only builds the path and creates nothing on disk: "/t/a" gives "/t/a/.out".
std::optional<std::string> staging_dir(const Job& job) {
  if (!job.temp_dir) return std::nullopt;
  return platform::to_utf8(platform::from_utf8(*job.temp_dir) / ".out");
}

void note_name_taken(Job& job, const std::filesystem::path& file) {
  Progress& p = job.progress;
  job.name_taken = platform::to_utf8(file.filename());
  // With these two cleared, apply_already_downloaded cannot turn the other address's file into
  // this job's result.
  p.already_downloaded = false;
  p.existing_file.reset();
  // A playlist's entry runs again by its number once this run has ended;
  // an entry whose number yt-dlp did not say cannot, and is said so.
  if (p.playlist_index)
    job.taken_items.push_back(*p.playlist_index);
  else if (p.items > 1)
    p.errors.push_back("Имя «" + *job.name_taken + "» уже занято файлом, скачанным с другого адреса.");
}

// True also covers the runs with nothing to settle, so only false means that a clash was noted.
// Call it before finish_run: apply_already_downloaded fills the file list, and the first test
// would then return early.
bool claim_existing_file(Job& job) {
  Progress& p = job.progress;
  if (!p.already_downloaded || !p.existing_file || !p.files.empty() || p.downloaded_something ||
      job.stages_files())
    return true;
  const std::filesystem::path file = platform::from_utf8(*p.existing_file);
  // The page address reported by the run is preferred; the job's own link is the fallback when
  // none was reported.
  if (recorded_source(file) == p.webpage_url.value_or(job.url)) return true;
  note_name_taken(job, file);
  return false;
}

bool runs_again_under_free_name(const Job& job, bool stop_requested) {
  if (!job.name_taken || stop_requested || job.stages_files()) return false;
  // Taken entries are enough even if other entries of the playlist gave files, since
  // queue_under_free_name keeps those.
  if (!job.taken_items.empty()) return true;
  // The errors of such a run concern the other video's file, the only one
  // it touched.
  return job.progress.items <= 1 && job.progress.files.empty();
}

std::string playlist_items_arg(const std::vector<long long>& items) {
  std::string arg;
  // The comma is put before each number except the first, so {2, 5} gives "2,5" and an empty list
  // gives an empty string.
  for (long long item : items) arg += (arg.empty() ? "" : ",") + std::to_string(item);
  return arg;
}

// The exit code matters only for playlist entries; a single video's files and errors are not
// carried over. For entries, the progress must be ended and copied before it is replaced below.
void queue_under_free_name(Job& job, std::int64_t code) {
  if (job.taken_items.empty()) {
    job.places_files = true;
  } else {
    // Only the taken entries run again; what the rest gave stays the job's
    // (its "ERROR:" lines only when the run failed: web text otherwise).
    job.progress.end(code);
    // Copied because begin_run clears taken_items when the next run starts.
    job.free_name_items = job.taken_items;
    job.kept_files = job.progress.files;
    job.kept_errors = job.progress.errors;
  }
  job.state = QUEUED;
  job.progress = Progress();
  job.hint.clear();
  job.fix = HintFix::none;
}

std::optional<long long> listed_playlist(const Progress& progress, const Options& options) {
  if (options.playlist || progress.listed == 0 || !progress.files.empty()) return std::nullopt;
  // The larger number wins: 100 entries listed with a reported count of 250 gives 250, and without
  // a count the 100 listed stand.
  return std::max(progress.listed, progress.playlist_count.value_or(0));
}

std::string listed_playlist_hint(long long count) {
  return "Это плейлист: " + std::to_string(count) + " видео. Включите «Весь плейлист», чтобы скачать его.";
}

RunOutcome run_outcome(const Progress& progress, bool stop_requested, std::int64_t code, bool ffmpeg) {
  if (stop_requested)
    return {.state = std::string(STOPPED),
            .log_line = "Остановлено. Недокачанные файлы сохранены для продолжения."};
  const ErrorContext context{.ffmpeg = ffmpeg, .js_runtime_missing = progress.js_runtime_missing};
  // Files outweigh the exit code: one file and code 1 is still a result. Without files, code 0
  // counts only if there are no errors.
  const bool result = !progress.files.empty() || (code == 0 && progress.errors.empty());
  // Errors together with a result imply that files were reported. remove_temp_dir stays false on
  // this path, so a restart finds the pieces.
  if (result && !progress.errors.empty()) {
    std::string hint = explain_error(progress.errors.back(), context);
    std::string line =
        "Не удалось скачать элементов: " + std::to_string(progress.errors.size()) + ". " + hint;
    return {.state = std::string(DONE),
            .hint = std::move(hint),
            .log_line = std::move(line),
            .complete = true,
            .fix = error_fix(progress.errors.back(), context)};
  }
  if (result) {
    RunOutcome done{.state = std::string(DONE), .remove_temp_dir = true, .complete = true};
    // yt-dlp keeps the HLS pieces' MPEG-TS as it is without ffmpeg, under
    // the .mp4 name; a green "Готово" alone would hide that.
    if (progress.hls && !ffmpeg) done.log_line = done.hint = mpegts_hint();
    return done;
  }
  std::string hint;
  HintFix fix = HintFix::none;
  if (!progress.errors.empty()) {
    hint = explain_error(progress.errors.back(), context);
    fix = error_fix(progress.errors.back(), context);
  } else if (const std::optional<int> signal = platform::exit_signal(code))
    hint = "Процесс yt-dlp завершён извне (сигнал " + std::to_string(*signal) +
           "). Нажмите «Повторить»: загрузка продолжится с того же места.";
  else
    hint = explain_error("yt-dlp завершился с кодом " + std::to_string(code), context);
  // Built before the return below moves the hint away.
  std::string line = "Причина: " + hint;
  return {.state = std::string(FAILED), .hint = std::move(hint), .log_line = std::move(line), .fix = fix};
}

bool apply_already_downloaded(Progress& progress, bool stop_requested) {
  if (stop_requested || !progress.already_downloaded || progress.downloaded_something ||
      !progress.files.empty())
    return false;
  // Progress names the file whenever it reports one present; a report
  // without a name would leave no file to show, so the rule needs both.
  if (!progress.existing_file) return false;
  // The rewritten progress now counts as a result in run_outcome. A run that exits with code 1 but
  // names an existing "a.mp4" therefore ends DONE with that one file.
  progress.files = {*progress.existing_file};
  progress.errors.clear();
  return true;
}

// Expects a job whose run has ended: a state other than STOPPED or FAILED is reported as
// completed. STOPPED is tested first, so errors of a stopped run do not change its line.
std::string finish_log_line(const Job& job) {
  const std::string lead = "Загрузка " + job.iid;
  if (job.state == STOPPED) return lead + " остановлена.";
  if (job.state == FAILED) return lead + " не удалась: " + job.hint;
  if (!job.progress.errors.empty()) return lead + " завершена с ошибками: " + job.hint;
  return lead + " завершена, файлов: " + std::to_string(job.progress.files.size()) + ".";
}

RunOutcome finish_run(Job& job, bool stop_requested, std::int64_t code, bool ffmpeg) {
  job.progress.end(code);
  // Has to precede the joining below: the rule applies only while the file list is empty, and the
  // kept files would fill it.
  apply_already_downloaded(job.progress, stop_requested);
  if (!job.free_name_items.empty() && !stop_requested) {
    // The run of the taken entries completes the run before it: the job's
    // result is both runs' files, in the order they came, and both runs'
    // errors. A stopped run keeps them for its restart.
    Progress& p = job.progress;
    // Inserted at the front, so kept {a} and new {b} give {a, b}. For errors this leaves the
    // newest last, and that is the one run_outcome explains.
    p.files.insert(p.files.begin(), job.kept_files.begin(), job.kept_files.end());
    p.errors.insert(p.errors.begin(), job.kept_errors.begin(), job.kept_errors.end());
    job.free_name_items.clear();
    job.kept_files.clear();
    job.kept_errors.clear();
  }
  RunOutcome outcome = run_outcome(job.progress, stop_requested, code, ffmpeg);
  // Overrides the verdict above, since a listing that exits with 0 and no errors would otherwise
  // count as DONE. The fresh outcome also drops any fix and leaves complete false.
  if (const std::optional<long long> count = listed_playlist(job.progress, job.options);
      count && !stop_requested) {
    const std::string hint = listed_playlist_hint(*count);
    // Nothing was downloaded: the folder holds nothing to resume.
    outcome = {.state = std::string(FAILED),
               .hint = hint,
               .log_line = hint,
               .remove_temp_dir = job.temp_dir.has_value()};
  }
  outcome.remove_temp_dir = outcome.remove_temp_dir && job.temp_dir.has_value();
  job.state = outcome.state;
  job.hint = outcome.hint;
  job.fix = outcome.fix;
  // A stopped or failed job keeps the fraction it had reached.
  if (outcome.complete) job.progress.fraction = 1.0;
  job.progress.speed.reset();
  job.progress.eta.reset();
  job.progress.retry.reset();
  return outcome;
}

// The first loop returns before anything is changed, so a batch still under way is left untouched.
// An empty table counts as over.
bool end_batch_if_idle(JobTable& jobs, long long& left) {
  for (const Job& job : jobs)
    if (job.state == RUNNING || job.state == QUEUED) return false;
  for (Job& job : jobs) job.in_batch = false;
  left = 0;
  return true;
}

bool end_unhandled_run(Job& job) {
  if (job.state != RUNNING || job.task) return false;
  job.state = FAILED;
  job.hint = "Загрузка прервана внутренней ошибкой. Нажмите «Повторить».";
  job.fix = HintFix::none;
  job.progress.speed.reset();
  job.progress.eta.reset();
  job.progress.retry.reset();
  return true;
}

bool removes_temp_dir(const JobTable& remaining, const Job& job) {
  if (!job.temp_dir) return false;
  if (job.state == DONE && job.progress.errors.empty()) return false;
  for (const Job& other : remaining) {
    // The job itself is skipped by address, so the table may still contain it, as it does when
    // asks_before_removing calls this.
    if (&other == &job || (other.state != RUNNING && other.state != QUEUED)) continue;
    // A queued job that never started has no temp_dir yet; the folder it
    // will use is the one its link and options give.
    const std::string folder = other.temp_dir ? *other.temp_dir : job_temp_dir(other.url, other.options);
    // Paths are compared as plain strings, so both sides need the spelling job_temp_dir gives.
    if (folder == *job.temp_dir) return false;
  }
  return true;
}

bool asks_before_removing(const JobTable& jobs, const Job& job) {
  // A running job with a task is settled here without looking at the disk; while its removal is
  // under way, no second question is asked.
  if (job.state == RUNNING && job.task) return !job.removing;
  if (!job.temp_dir || !removes_temp_dir(jobs, job)) return false;
  // Anything but the folder's lock file.
  std::error_code ec;
  // The error_code forms do not throw on file system errors. A folder that is missing or cannot be
  // read ends the loop, and no question is asked.
  for (std::filesystem::directory_iterator it(platform::from_utf8(*job.temp_dir), ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().filename() != std::filesystem::path(std::string(platform::FOLDER_LOCK_NAME))) return true;
  return false;
}

std::optional<std::string> closing_question(std::size_t running, std::size_t queued) {
  // Waiting links alone do not hold up closing.
  if (running == 0) return std::nullopt;
  std::string text = "Идёт загрузок: " + std::to_string(running);
  if (queued > 0) text += ", и в очереди: " + std::to_string(queued) + " — они не сохранятся";
  return text + ". Прервать и выйти?\n\nЧтобы продолжить позже, добавьте те же ссылки с теми же настройками.";
}

bool job_may_touch(const Job& job, const std::string& path) {
  const std::filesystem::path temp =
      job.temp_dir ? platform::from_utf8(*job.temp_dir) : std::filesystem::path();
  return platform::lies_inside(platform::from_utf8(path), {platform::from_utf8(job.options.folder), temp});
}

std::optional<double> saved_size(const Job& job) {
  // Stays absent until a file is counted, which keeps "nothing saved" apart from a saved file of 0
  // bytes. Files of 100 and 50 bytes with a missing one between them give 150.
  std::optional<double> total;
  for (const std::string& file : job.progress.files) {
    if (!job_may_touch(job, file)) continue;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(platform::from_utf8(file), ec);
    if (ec) continue;
    total = total.value_or(0) + static_cast<double>(size);
  }
  return total;
}

PrimaryCommand primary_command(const Job& job) {
  if (job.state == RUNNING || job.state == QUEUED) return PrimaryCommand::stop;
  // Must precede the general restart below. It is worked out again from the stored progress and
  // options, so once the playlist switch is on, the same failed job gets restart.
  if (job.state == FAILED && listed_playlist(job.progress, job.options))
    return PrimaryCommand::whole_playlist;
  if (job.state == DONE && job.progress.errors.empty()) return PrimaryCommand::open_result;
  return PrimaryCommand::restart;
}

}  // namespace pelmora
