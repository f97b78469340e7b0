// One download of the queue: the job record, its states, its log, and the
// job table that keeps the queue's order.
//
// Thread safety: jobs and the table belong to the user-interface thread.
// Worker threads never see a Job; they name one only by its iid (events.h).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/error_hints.h"
#include "engine/progress.h"
#include "engine/settings.h"
#include "platform/folder_lock.h"
#include "platform/process_task.h"

namespace pelmora {

class JobCard;  // widgets/job_card.h: a card of the list, which shows one job at a time

// Job states.
inline constexpr std::string_view QUEUED = "queued";    // waiting for a free place; no process
inline constexpr std::string_view RUNNING = "running";  // a yt-dlp process runs (or is being stopped)
inline constexpr std::string_view STOPPED = "stopped";  // stopped by the user; partial files kept
inline constexpr std::string_view DONE = "done";        // finished with a result, perhaps with errors
inline constexpr std::string_view FAILED = "failed";    // finished without a result

// The states from which a job may be queued again.
inline constexpr std::array<std::string_view, 3> RESTARTABLE = {STOPPED, FAILED, DONE};
bool is_restartable(std::string_view state);

// Entries kept by a job's log and by the application log.
inline constexpr std::size_t LOG_LIMIT = 2000;
// The bytes kept of one entry. A child may print a line of a mebibyte (and
// ProcessTask passes that much on); kept whole, 2000 of them would take
// gigabytes, and the log panel would take minutes to show them. A longer
// entry keeps its start and ends with "…".
inline constexpr std::size_t LOG_ENTRY_BYTES = 4096;

// A log bounded to `limit` entries of at most LOG_ENTRY_BYTES bytes each, that
// drops the oldest entry when a new one arrives at the limit. An entry is
// normally one line; it may hold several.
class LogRing {
 public:
  explicit LogRing(std::size_t limit = LOG_LIMIT) : _limit(limit) {}

  // Appends the entry, cut to LOG_ENTRY_BYTES (cut_utf8), and returns it as
  // kept.
  const std::string& push(std::string_view entry);
  std::size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  std::size_t limit() const { return _limit; }
  // Oldest first.
  const std::deque<std::string>& entries() const { return _entries; }

 private:
  std::size_t _limit;
  std::deque<std::string> _entries;
};

// "job{n}": the identifier of the n-th job created since start-up.
std::string job_iid(long long n);

// One download of the queue. A plain record: the controller reads and writes
// its fields directly, under the invariants below.
//
// - `task` is present from the start of a run until its exit has been handled,
//   so a `running` job has one.
// - `removing` is only ever set on a `running` job.
// - `temp_dir`, once set, is job_temp_dir of `url` and `options`.
//
// Neither copyable nor movable: the job table owns every job in place.
//
// The list has cards only for the jobs in and near its view, and re-binds
// them as it scrolls; what a card shows of a job that is not on it lives
// here (the cover) or is derived from the job (texts, colours).
class Job {
 public:
  Job(std::string iid, std::string url, Options options);
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  std::string iid;                              // "job{N}"; key of the table and of its events
  std::string url;                              // the link as extracted
  Options options;                              // the job's own copy, never shared
  std::string state{QUEUED};                    // one of the five states
  Progress progress;                            // the current or last yt-dlp run
  std::shared_ptr<platform::ProcessTask> task;  // the running process; null when absent
  std::optional<std::string> temp_dir;          // set when a run starts, kept afterwards
  LogRing log;                                  // the job's own log
  std::string hint;                             // plain words for the last error; empty when none
  HintFix fix = HintFix::none;                  // what the card offers to repair the hint's cause
  bool removing = false;                        // removed while running: goes once the process ended
  JobCard* card = nullptr;                      // the card showing the job; null while out of view
  std::optional<std::string> thumb_url;         // cover address last requested
  std::optional<std::string> cover;             // the PNG of thumb_url's picture, once it arrived
  double summary_fraction = 0;                  // its part of the queue summary's progress sum
  // The lock of the temporary folder while a run works in it: a second
  // window of the program given the same link finds it taken.
  std::unique_ptr<platform::FolderLock> lock;
  // Since when the lock has been found taken while the job waits to start.
  std::optional<std::chrono::steady_clock::time_point> lock_busy_since;
  // The job's runs let yt-dlp finish their files in the job's own folder
  // (staging_dir), and the program moves each into the download folder
  // (placement.h). Set for a repeat of a done download, whose new file must
  // replace the old one only once it is complete, and after the name a video
  // would get turned out to be another video's; kept for the job's later
  // runs, which resume from the same folder.
  bool places_files = false;
  // The files of the done run that the next run repeats: its files replace
  // them.
  std::vector<std::string> replaces;
  // The current run found its file's name taken by a file from another
  // address (yt-dlp reported it "already downloaded").
  std::optional<std::string> name_taken;
  // The playlist entries (their numbers) whose names the current run found
  // taken so.
  std::vector<long long> taken_items;
  // The playlist entries that the job's next or current run downloads again
  // and saves under free names, placing its files itself; empty for a run
  // of the whole link. The files and errors of the run before, which had
  // the rest, are kept for the job's result.
  std::vector<long long> free_name_items;
  std::vector<std::string> kept_files;
  std::vector<std::string> kept_errors;
  // Counts in the overall progress: true from the job's addition, and again
  // from each restart, until the queue next has nothing running or queued.
  bool in_batch = true;

  // The watchdog: when the current run last printed a line, and how long it
  // has been silent, in whole seconds, once that reached the time after
  // which the card says so (absent before).
  std::chrono::steady_clock::time_point last_output{};
  std::optional<long long> silent_seconds;
  // Silent for so long that the card offers to restart the run.
  bool stalled = false;
  // Runs started by the network check since the user last started one: a
  // site that answers the check but fails the download is not retried for
  // ever.
  int network_retries = 0;
  // Its partial data is being copied to the new folder's disk; it runs
  // again once there.
  bool moving = false;
  // The run is being stopped to start again at once ("Перезапустить").
  bool restart_after_stop = false;
  // The free-space checks: which of them the user waived ("Всё равно
  // скачать", kept for the job's later runs), and the expected size last
  // checked in this run.
  // 1: the low-space hold before the start waived; 2: the size check too.
  int space_checks_waived = 0;
  // Which check holds the job now: 1 the low space before the start, 2 the
  // expected size; 0 none.
  int space_hold = 0;
  std::optional<double> checked_size;
  // A hint the program stopped the run for (too little space): the run's end
  // keeps it instead of the plain "Остановлено".
  std::optional<std::pair<std::string, HintFix>> stop_hint;

  // The display title, never stored: the playlist's title for a playlist of
  // more than one item, else the video's title, else the link.
  std::string title() const;
  // Whether the user asked the running process to stop.
  bool stop_requested() const { return task && task->stopped(); }
  // Whether yt-dlp finishes the current run's files in the job's own folder
  // for the program to move them into place (staging_dir).
  bool stages_files() const { return places_files || !free_name_items.empty(); }
};

// The job table: jobs by iid, in the order they were added. That order is the
// queue's scheduling order and the cards' order top to bottom; a job keeps its
// place for its whole life. Jobs stay at their address until removed.
class JobTable {
 public:
  using Entries = std::vector<std::unique_ptr<Job>>;

  // Iterates jobs (not pointers) in table order.
  template <typename Base, typename Value>
  class Iterator {
   public:
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    explicit Iterator(Base it) : _it(it) {}
    Value& operator*() const { return **_it; }
    Value* operator->() const { return _it->get(); }
    Iterator& operator++() {
      ++_it;
      return *this;
    }
    Iterator operator++(int) { return Iterator(_it++); }
    bool operator==(const Iterator&) const = default;

   private:
    Base _it{};
  };
  using iterator = Iterator<Entries::const_iterator, Job>;
  using const_iterator = Iterator<Entries::const_iterator, const Job>;

  JobTable() = default;
  JobTable(const JobTable&) = delete;
  JobTable& operator=(const JobTable&) = delete;

  // Appends a job whose iid is not in the table yet (else throws
  // std::invalid_argument) and returns it.
  Job& add(std::unique_ptr<Job> job);
  // Takes the job out of the table and hands it over; null when absent.
  std::unique_ptr<Job> remove(std::string_view iid);

  // The job at `index` in table order; the index must be below size().
  Job& at(std::size_t index) { return *_entries[index]; }
  Job* find(std::string_view iid);
  const Job* find(std::string_view iid) const;
  std::size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }

  iterator begin() { return iterator(_entries.cbegin()); }
  iterator end() { return iterator(_entries.cend()); }
  const_iterator begin() const { return const_iterator(_entries.cbegin()); }
  const_iterator end() const { return const_iterator(_entries.cend()); }

 private:
  Entries _entries;
  std::map<std::string, Job*, std::less<>> _by_iid;
};

}  // namespace pelmora
