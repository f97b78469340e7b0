// The download queue: the jobs, their cards, scheduling, and each job's
// start, finish, stop and removal; the queue's summary and the card menu.
//
// Owns: the job table (every job and its card), the next job number, the
// list of cards and the empty view, the list header (summary, total bar,
// "Очистить готовые"), the card menu, and the cover workers' slots.
// May touch: the link field (its text, clearing, the notice), the options
// panel (reading and saving the options), the log panel (job logs and the
// selection), the result actions, the engine status (whether an update runs,
// the update button's state), the root window's title and its dialogs. It
// starts one child process per running job; the processes and cover workers
// get copies and the event queue, and report by posting events, which the
// pump brings back to it.
// Thread: the user-interface thread; cover fetches on worker threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/settings.h"
#include "engine/tools.h"
#include "gui/attention_rules.h"
#include "gui/events.h"
#include "gui/job.h"
#include "gui/presentation.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/timers.h"
#include "tk/window.h"

namespace pelmora {

class EngineStatus;
class LinkField;
class LogPanel;
class OptionsPanel;
class ResultActions;
class CardList;
class JobCard;

namespace test {
struct AppProbe;
}

// The counting semaphore that limits the cover fetches running at once.
inline constexpr int THUMBNAIL_WORKERS = 3;
using ThumbnailSlots = std::counting_semaphore<THUMBNAIL_WORKERS>;

class DownloadQueue {
 public:
  // Builds the list header into `list_header` and the list and empty view
  // into `list_area`.
  DownloadQueue(tk::Interp& tk, Theme& theme, const tk::Window& list_header, const tk::Window& list_area,
                Settings& settings, const Tools& tools, std::shared_ptr<EventQueue> events, LinkField& field,
                OptionsPanel& options, LogPanel& log, ResultActions& results, EngineStatus& engine);
  // The cards go before the list they live in.
  ~DownloadQueue();
  DownloadQueue(const DownloadQueue&) = delete;
  DownloadQueue& operator=(const DownloadQueue&) = delete;

  Job* find(const std::string& iid) { return jobs_.find(iid); }
  std::size_t running_count() const;

  // "Скачать": the field's links become jobs with the options shown, and
  // the field is cleared.
  void add_from_text();
  // The links of `text` from elsewhere (the command line, another start, a
  // drop) become jobs just as the field's would; the field keeps its text.
  void add_text(std::string_view text);
  // `urls` become jobs with the options shown, duplicates left out (said in
  // the notice line); `added` runs once they are in the table, before they
  // start. False when the preflight refused them all (it said why).
  bool add_links(const std::vector<std::string>& urls, const std::function<void()>& added = {});
  const JobTable& jobs() const { return jobs_; }
  // Called at the end of each batch (every job of it done, failed, stopped
  // or removed) with how its jobs in the table ended.
  void on_batch_end(std::function<void(const BatchOutcome&)> fn) { batch_ended_ = std::move(fn); }
  // A job for `url`, with its card; false for a duplicate.
  bool add_job(const std::string& url, const Options& options);
  // Starts the queued jobs the parallel limit allows.
  void schedule();
  // Jobs came, went or changed state: counts them anew for the summary.
  void after_queue_change();
  // Removes the job at once; a running one goes once its process ended.
  void remove_job(Job& job);
  // The card's "×", its menu and Delete: removes the job, first asking
  // (REMOVE_QUESTION) when that deletes what it downloaded.
  void ask_remove_job(Job& job);
  std::size_t queued_count() const;
  // Delete: removes the job the log panel shows, if any.
  void remove_selected();
  void refresh_row(Job& job);
  // Shows the summary of the counts kept (after_queue_change, redraw).
  void refresh_summary();

  // The events of its processes and cover workers, as the pump delivers
  // them. on_line and on_exit return whether the job was there.
  bool on_line(const LineEvent& event);
  bool on_exit(const ExitEvent& event);
  void on_thumbnail(const ThumbnailEvent& event);
  // After a tick that brought the job lines: back-pressure and its card.
  void redraw(const std::string& iid);

  // Closing: stops the running jobs and waits for them, and removes what
  // their cut-short post-processing left.
  void stop_for_exit();

  // The fixes' way to the settings window: `open` shows it with the cookies
  // row first and runs its argument once the settings were saved.
  void set_open_cookie_settings(std::function<void(std::function<void()>)> open);
  // yt-dlp's self-update ended: the jobs whose fix started it run again when
  // it replaced yt-dlp.
  void on_update_ended(bool updated);
  // The network check's answer: the jobs whose site answered run again.
  void on_network(const NetworkEvent& event);
  // The partial data of a job that moved to another disk has been copied
  // there (or not): the job runs again.
  void on_folder_moved(const FolderMovedEvent& event);

  // A running job silent this long says so on its card and offers a restart;
  // during post-processing, where ffmpeg works silently, the restart waits
  // for PROCESSING_STALLED_AFTER. Nothing is stopped by itself.
  static constexpr std::chrono::milliseconds SILENT_AFTER{60000};
  static constexpr std::chrono::milliseconds PROCESSING_STALLED_AFTER{600000};
  static constexpr std::chrono::milliseconds WATCHDOG_TICK{1000};
  // The jobs that failed for want of the network run again by themselves
  // once their site answers, asked at most this often, and so run again at
  // most NETWORK_RETRIES times until the user starts them.
  static constexpr std::chrono::milliseconds NETWORK_CHECK_EVERY{10000};
  static constexpr int NETWORK_RETRIES = 3;
  // A job does not start while its download folder has less free space.
  static constexpr double LOW_SPACE_BYTES = 200.0 * 1024 * 1024;

 private:
  friend struct test::AppProbe;
  bool preflight(const Options& options);
  // The links of `text` become jobs (the notice says when there are none);
  // the field is cleared once they are in when `clear_field`.
  void add_links_of(std::string_view text, bool clear_field);
  // False when the job could not start: another window of the program
  // works in its temporary folder, and the job failed with OTHER_WINDOW_HINT.
  bool start_job(Job& job);
  void finish_job(Job& job, std::int64_t code);
  // Removes the working copy that the job's interrupted post-processing left
  // (remove_interrupted_temp_file), when its target may be touched.
  void remove_interrupted_temp_file(const Job& job);
  // The run reported a finished file (the last of its files): records where
  // it came from, or moves it to its place in the download folder under a
  // free name (placement.h), or notes that its name belongs to another
  // video's file.
  void place_file(Job& job);
  void delete_job(Job& job);
  void on_primary(Job& job);
  void restart_job(Job& job);
  void stop_job(Job& job);
  void stop_task(Job& job);
  void clear_finished();
  void fetch_thumbnail_async(Job& job);
  // The list's cards: row `row` (the job at that place of the table) comes
  // into `card`, or the card stops showing its job.
  void bind_card(JobCard& card, std::size_t row);
  void release_card(JobCard& card);
  // The job a card shows, if it is still there.
  Job* job_on(const JobCard& card);
  void show_cover(JobCard& card, Job& job);
  void on_card_menu(const tk::Event& event, Job& job);

  // The card's fix button `index` (fix_buttons in presentation.h).
  void on_fix(Job& job, int index);
  // "Выбрать папку": the folder chooser; the job, with its partial data,
  // moves to the chosen folder and runs again.
  void choose_folder(Job& job);
  // Cookies from `browser` or from `file` for this job and from now on:
  // the settings are saved and the job runs again.
  void use_cookies(Job& job, const std::string& browser, const std::string& file);
  // "Как установить": the command that installs a JavaScript runtime, with
  // a button that copies it.
  void show_js_install();
  // Holds the job before its start when its folder is short of space:
  // stopped with the hint and the free-space fix. True when held.
  bool hold_for_space(Job& job);
  // The run told its expected size: stops it when that does not fit.
  void check_size(Job& job);
  // The watchdog's tick while jobs run.
  void arm_watchdog();
  void watch();
  // The network check's timer while jobs wait for the network.
  void arm_network_check();
  void check_network();

  tk::Interp& tk_;
  Theme& theme_;
  tk::Window root_;
  Settings& settings_;
  const Tools& tools_;
  std::shared_ptr<EventQueue> events_;
  LinkField& field_;
  OptionsPanel& options_;
  LogPanel& log_;
  ResultActions& results_;
  EngineStatus& engine_;
  std::shared_ptr<ThumbnailSlots> thumbnail_slots_;
  std::optional<tk::Window> summary_label_, total_bar_, clear_button_, empty_view_;
  std::unique_ptr<CardList> list_;
  // The job each card was last bound to, by iid, and the address of the
  // cover it shows: the card's clicks act on that job, and a card bound to
  // the same job again keeps its picture.
  struct Shown {
    std::string iid;
    std::optional<std::string> cover;
  };
  std::unordered_map<const JobCard*, Shown> shown_;
  // Counts the jobs anew for the summary.
  void recount();
  // The card menu last opened; a new one replaces it.
  std::optional<tk::Window> card_menu_;
  JobTable jobs_;
  // The summary's counts (presentation.h), kept up to date by recount and,
  // for progress alone, by redraw.
  QueueCounts counts_;
  long long next_id_ = 1;
  // Jobs of the overall progress's batch that have been deleted.
  long long batch_left_ = 0;
  std::function<void(const BatchOutcome&)> batch_ended_;
  std::function<void(std::function<void()>)> open_cookie_settings_;
  // The jobs to run again once yt-dlp has been updated.
  std::vector<std::string> after_update_;
  // Whether Firefox had a profile when a fix last asked.
  bool firefox_profile_ = false;
  // How long a job waits for a taken lock of its folder before it says that
  // another window downloads the link.
  static constexpr std::chrono::milliseconds LOCK_GRACE{2000};
  // Whether a pass of the queue is due for jobs that wait for such a lock.
  bool lock_retry_armed_ = false;
  // The limits in force; the program keeps the constants, tests shorten them.
  std::chrono::milliseconds silent_after_ = SILENT_AFTER;
  std::chrono::milliseconds processing_stalled_after_ = PROCESSING_STALLED_AFTER;
  std::chrono::milliseconds network_check_every_ = NETWORK_CHECK_EVERY;
  std::optional<tk::Timer> watchdog_timer_, network_timer_;
  bool network_check_running_ = false;
  // Other callbacks that wait for the event loop; none outlives the queue.
  tk::Timers later_{tk_};
};

}  // namespace pelmora
