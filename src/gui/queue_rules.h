// The queue's decisions, apart from the windows and processes they lead to:
// which links are duplicates, which queued jobs start, how a finished run
// ends, what deleting a job removes, what the card's first button does, and
// the notices of adding links.
//
// The controller asks these functions and then acts: it starts processes,
// writes logs, removes folders and renders cards. Everything here is pure or
// changes only the job records it is given.
//
// Thread safety: user-interface thread, like the jobs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error_hints.h"
#include "engine/progress.h"
#include "engine/settings.h"
#include "gui/job.h"

namespace pelmora {

// Adding.

// True when `url` with `options` must be refused: a job in the table has the
// same link, is not done, and keeps its pieces in the same temporary folder
// (job_temp_dir of its link and options). So the same link into another
// folder, in another quality or container, or with another switch is a new
// job, and so is a link whose earlier job is done.
bool is_duplicate(const JobTable& jobs, const std::string& url, const Options& options);

// The notice when the link input holds no link: "Вставьте ссылку на видео."
// for an empty or blank text, "В тексте не найдено ссылок." otherwise.
std::string no_links_notice(std::string_view text);
// The notice after adding when `skipped` links were refused as duplicates
// (`skipped` > 0).
std::string skipped_notice(std::size_t skipped);

// Scheduling.

// The queued jobs to start now, in table order: none while yt-dlp updates
// itself; otherwise the walk through the table stops as soon as the running
// jobs plus those picked reach `parallel`. A restarted job keeps its first
// place and so starts before jobs added after it; a lower limit never stops a
// running job, it only holds back new starts.
std::vector<Job*> jobs_to_start(JobTable& jobs, int parallel, bool updating);

// Puts a job into its running state for a new run: a fresh progress (whose
// fresh token the run's arguments carry), no hint, `running`, its temporary
// folder. Returns the two lines that open the run's
// log: "Запуск: {url}" and "Папка: {folder}". The process is the caller's.
std::array<std::string, 2> begin_run(Job& job);

// Queues a stopped, failed or done job again (fresh progress, no hint) and
// returns true; any other job is left as it is and false is returned. The job
// keeps its place, its log, its temporary folder and its cover address, so
// the new run resumes from the pieces left there. A done job downloads
// again: its run finishes its files in the job's own folder, and they
// replace the done run's files (which it remembers) only once complete.
bool requeue(Job& job);

// The folder in which a job that places its files itself (Job::places_files)
// lets yt-dlp finish them: ".out" inside its temporary folder. yt-dlp keeps
// the names' sub-folders below it, so a file's path relative to it is its
// path relative to the download folder. (A name never begins with a point,
// so no playlist's folder can be it.) Absent while the job has no temporary
// folder.
std::optional<std::string> staging_dir(const Job& job);

// The current run of `job` found `file`, the name its video wants, taken by
// a file from another address: notes it (name_taken; for a playlist's entry
// its number in taken_items, or an error when yt-dlp did not say it) and
// forgets that the run found its file there.
void note_name_taken(Job& job, const std::filesystem::path& file);
// A run that yt-dlp said found its final file there already, but that ended
// without naming that file finished (its post-processing of the file
// failed, such as when another run rewrote the same file at the same time):
// the file is the job's only when its record names the video's address.
// Otherwise its name is noted as taken and false is returned.
bool claim_existing_file(Job& job);

// Whether the current run of `job` should run again under a free name:
// either its only video found its name taken by a file from another address,
// and no file came of the run (its errors concern the other file); or some
// playlist entries (known by their numbers) found theirs taken so.
bool runs_again_under_free_name(const Job& job, bool stop_requested);
// Queues such a run again, as one that places its files itself: fresh
// progress, no hint, its place kept. A single video: every later run of the
// job places its files itself. Playlist entries: the next run downloads only
// those (free_name_items), and the files and errors of this run are kept for
// the job's result (finish_run joins them); `code` is this run's exit code.
void queue_under_free_name(Job& job, std::int64_t code);
// "--playlist-items" of these entry numbers: "2,5".
std::string playlist_items_arg(const std::vector<long long>& items);

// The end of a run.

// How a finished run ends (the first rule that applies):
//   1. stop requested:             stopped; no hint.
//   2. a result, with errors:      done, bar full; hint of the last error;
//                                  folder kept so a restart resumes.
//   3. a result, no errors:        done, bar full; folder removed; without
//                                  ffmpeg, an item that came over HLS gives
//                                  the MPEG-TS note (mpegts_hint) as hint
//                                  and log line.
//   4. a link that is only a playlist, listed without the playlist switch
//      (listed_playlist): failed; the hint listed_playlist_hint, which is
//      also the log line; the folder, which holds nothing, removed.
//   5. no result:                  failed; hint of the last error; with no
//                                  error, for a child ended by a signal
//                                  "Процесс yt-dlp завершён извне (сигнал
//                                  {n}). …", else the hint of "yt-dlp
//                                  завершился с кодом {code}".
// A run has a result when it reported files, or when it exited with 0 and
// reported no errors. Errors are explained with `ffmpeg` (whether the
// program found ffmpeg) as their context.
struct RunOutcome {
  std::string state;                    // STOPPED, DONE or FAILED
  std::string hint;                     // empty unless rows 2 and 4, and 3 with the note
  std::optional<std::string> log_line;  // for the job's log; absent for row 3 without the note
  bool remove_temp_dir = false;         // row 3
  bool complete = false;                // rows 2 and 3: the fraction becomes 1
  HintFix fix = HintFix::none;          // the fix of the hint (error_fix), rows 2 and 5
  bool operator==(const RunOutcome&) const = default;
};
RunOutcome run_outcome(const Progress& progress, bool stop_requested, std::int64_t code, bool ffmpeg = true);

// A run that found its final file already there and downloaded nothing ends
// done with that file and no errors, whatever its exit code (unless a stop
// was requested): its files become the one existing file and its errors are
// dropped. Returns whether the rule applied.
bool apply_already_downloaded(Progress& progress, bool stop_requested);

// The end of a run of a job that is not being removed, as far as the record
// goes: the exit status checked against the errors (Progress::end), the
// already-downloaded rule, then the outcome applied to the job
// (state, hint, fraction 1 for a result) and the run's speed, remaining time
// and retry note cleared. `stop_requested` is read before the task is
// dropped. Returns the outcome; its log line and the folder's removal are
// left to the caller, and `remove_temp_dir` is true only when the job has a
// temporary folder.
RunOutcome finish_run(Job& job, bool stop_requested, std::int64_t code, bool ffmpeg = true);

// A run whose end could not be handled (a fault on the way) must not hold a
// place for good: a job still `running` without its task ends `failed` with
// the hint "Загрузка прервана внутренней ошибкой. Нажмите «Повторить»."; its
// temporary folder stays for the retry. Any other job is left as it is.
// Returns whether the job was changed.
bool end_unhandled_run(Job& job);

// The batch of the overall progress (queue_summary in presentation.h).

// Once nothing is running or queued the batch is over: no job counts in it
// any more and `left` (the batch's deleted jobs) goes back to 0. Returns
// whether it was over.
bool end_batch_if_idle(JobTable& jobs, long long& left);

// The program log's line for a job whose run ended (after finish_run): done,
// done with errors, failed with its hint, or stopped.
std::string finish_log_line(const Job& job);

// Deleting.

// Whether deleting `job` removes its temporary folder. `remaining` is the
// table without the job. The folder is in use while another job of the table
// is running or queued and uses the same temporary folder: its temp_dir, or
// for a queued job that never started, the folder its link and options will
// give it (job_temp_dir); a cleanly done
// job's folder went when it finished. So removing a stopped, failed or
// running job, a done job with errors, or a queued job that had run before
// discards its partial downloads.
bool removes_temp_dir(const JobTable& remaining, const Job& job);

// The hint of a run that found its temporary folder locked by another
// process of the program.
inline constexpr std::string_view OTHER_WINDOW_HINT = "Эта ссылка уже скачивается в другом окне Pelmora";

// The question before a removal that deletes what the job downloaded.
inline constexpr std::string_view REMOVE_QUESTION = "Удалить загрузку? Скачанная часть будет удалена.";

// Whether removing `job` from `jobs` asks REMOVE_QUESTION first: the job
// runs (and is not being removed already), or deleting it removes its
// temporary folder (removes_temp_dir) and something is in that folder.
bool asks_before_removing(const JobTable& jobs, const Job& job);

// The closing question while `running` downloads run and `queued` wait:
// "Идёт загрузок: {running}. Прервать и выйти?", with ", и в очереди:
// {queued} — они не сохранятся" after the count when links wait, an empty
// line, and "Чтобы продолжить позже, добавьте те же ссылки с теми же
// настройками."; nothing when no download runs (there is nothing to ask).
std::optional<std::string> closing_question(std::size_t running, std::size_t queued);

// Acting on a job's paths.

// Whether the program may delete, open or show `path` (UTF-8) for `job`:
// with every link resolved, it lies inside the job's download folder or its
// temporary folder (platform/path_guard.h). Paths from yt-dlp's output pass
// this before anything is done with them; a refused path is left alone.
bool job_may_touch(const Job& job, const std::string& path);

// A link that is only a playlist, run without the playlist switch: yt-dlp
// listed its entries and downloaded nothing. The number of its videos, as
// yt-dlp counted them; nothing for any other run.
std::optional<long long> listed_playlist(const Progress& progress, const Options& options);
// The hint of such a run: "Это плейлист: {count} видео. Включите «Весь
// плейлист», чтобы скачать его."
std::string listed_playlist_hint(long long count);

// The size of what a run saved: the total of the files it reported that
// exist and may be touched (job_may_touch); absent when there is none. After
// post-processing (an extracted sound, a merge, a remux) this differs from
// the size of what was downloaded.
std::optional<double> saved_size(const Job& job);

// The card's first button.

enum class PrimaryCommand {
  stop,            // running or queued
  open_result,     // done without errors
  restart,         // stopped, failed, or done with errors
  whole_playlist,  // failed as a link that is only a playlist: run again with the switch on
};
PrimaryCommand primary_command(const Job& job);

}  // namespace pelmora
