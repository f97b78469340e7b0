// The records that worker threads send to the user-interface thread, and the
// one queue that carries them.
//
// Workers (process readers, stop threads, cover fetchers, the engine check)
// never touch a job, a widget or the interpreter: everything they report
// becomes one of these plain records, posted into the EventQueue, and the
// pump on the user-interface thread takes it from there. Records name a job
// only by its iid, so an event may outlive its job; the pump drops events
// whose job is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/ytdlp_install.h"

namespace pelmora {

// One output line of a job's yt-dlp process (or the error line of a process
// that could not start).
struct LineEvent {
  std::string iid;
  std::string line;
};

// The end of a job's run, after all its "line" events; -1 when the process
// could not start.
struct ExitEvent {
  std::string iid;
  std::int64_t code = 0;
};

// The engine check's result: posted first without the latest release, then
// with the release query's answer.
struct EngineEvent {
  std::optional<std::string> version;  // absent when yt-dlp was not found
  std::optional<std::string> latest;
};

// A cover fetched for a job: the address it was fetched from and the PNG.
struct ThumbnailEvent {
  std::string iid;
  std::string url;
  std::string png;
};

// One output line of yt-dlp's self-update.
struct UpdateLineEvent {
  std::string line;
};

// The end of yt-dlp's self-update.
struct UpdateExitEvent {
  std::int64_t code = 0;
};

// How far the installation of yt-dlp has come: bytes of the program so far
// and its announced size (0 when unknown).
struct InstallProgressEvent {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// The end of the installation of yt-dlp.
struct InstallExitEvent {
  InstallResult result;
};

// A file or folder that the desktop's opener failed to open, after it had
// started: `lead` says what was opened ("Не удалось открыть файл"), `reason`
// why in the user's words, `detail` the opener's own report for the log.
struct OpenFailedEvent {
  std::string lead;
  std::string reason;
  std::string detail;
};

// The network check of the jobs that failed for want of the network: the
// jobs whose site answered.
struct NetworkEvent {
  std::vector<std::string> reachable;
};

// The partial data of a job copied from its old temporary folder `from` to
// another disk; `error` says in the user's words why not, empty when it was.
struct FolderMovedEvent {
  std::string iid;
  std::string from;
  std::string error;
};

// What another start of the program handed over: the texts it was given
// (possibly none: it only asked for the window), or, when its message was
// dropped, why (`dropped`, for the log).
struct HandoverEvent {
  std::vector<std::string> texts;
  std::string dropped;
};

using Event = std::variant<LineEvent, ExitEvent, EngineEvent, ThumbnailEvent, UpdateLineEvent,
                           UpdateExitEvent, InstallProgressEvent, InstallExitEvent, OpenFailedEvent,
                           HandoverEvent, NetworkEvent, FolderMovedEvent>;

// The kind tag of an event: "line", "exit", "engine", "thumbnail",
// "update-line", "update-exit", "install-progress", "install-exit",
// "open-failed", "handover", "network" or "folder-moved".
std::string_view event_kind(const Event& event);

// An unbounded first-in-first-out queue of events.
//
// Thread safety: post, lines_waiting and size may be called from any thread
// at any time; take is meant for the one consumer, the user-interface thread,
// and never waits for an event. Events of one producer come out in the order
// it posted them; events of different producers interleave in the order their
// posts took the queue's lock.
//
// Lifetime: workers are detached and may post after the controller is gone,
// so the controller holds the queue by std::shared_ptr and every worker keeps
// its own copy of that pointer; the queue itself never refers to a worker.
//
// Back-pressure: the queue counts, per iid, the "line" events posted and not
// yet taken. The count is kept by post and take under the queue's own lock,
// so reading it costs one map look-up. post returns it for the line just
// posted, so a process reader learns at once that its job has too many lines
// waiting; lines_waiting gives it at any time, so the controller can tell
// each running task after a take how many of its lines still wait. The queue
// itself never blocks a producer: waiting is the reader's business.
class EventQueue {
 public:
  EventQueue() = default;
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Appends an event. Returns the number of "line" events of the event's iid
  // now waiting, itself included; 0 for an event that is not a "line".
  std::size_t post(Event event);

  // Takes at most `max` events, oldest first, without waiting: fewer (or
  // none) when the queue holds fewer.
  std::vector<Event> take(std::size_t max);

  // "line" events of `iid` posted and not yet taken.
  std::size_t lines_waiting(std::string_view iid) const;
  // Events posted and not yet taken.
  std::size_t size() const;

 private:
  mutable std::mutex _mutex;
  std::deque<Event> _events;
  // Waiting "line" events by iid; an iid with none has no entry, so the map
  // stays as small as the set of jobs with output in flight.
  std::map<std::string, std::size_t, std::less<>> _lines_waiting;
};

}  // namespace pelmora
