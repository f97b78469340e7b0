// The event pump: every POLL_MS the user-interface thread takes what the
// workers posted, applies it to the jobs and redraws what changed; and the
// cover workers.
#include <set>
#include <thread>
#include <type_traits>

#include "engine/thumbnail.h"
#include "gui/app.h"
#include "widgets/job_card.h"
#include "widgets/thumbnail.h"

namespace pelmora {

void App::_arm_poll() {
  _poll_timer = tk.after(POLL_MS, [this] { _poll(); });
}

void App::_poll() {
  // The pump ends with the main window: an interpreter that outlives it (an
  // embedding, a test) runs no tick on widgets that are gone.
  if (!_window_alive()) return;
  // The next tick is armed whatever happens in this one: a fault in one
  // event's handling goes to the fault hook and must not stop the pump.
  struct Rearm {
    App* app;
    ~Rearm() {
      try {
        app->_arm_poll();
      } catch (...) {
        // The main window is gone: the program is ending.
      }
    }
  } rearm{this};

  std::set<std::string, std::less<>> changed;
  for (Event& event : events->take(EVENTS_PER_TICK)) {
    if (auto* line = std::get_if<LineEvent>(&event)) {
      Job* job = jobs.find(line->iid);
      if (!job) continue;
      if (std::optional<std::string> text = job->progress.feed(line->line)) _log_to_job(*job, *text);
      if (job->progress.thumbnail && !job->progress.thumbnail->empty() &&
          job->progress.thumbnail != job->thumb_url)
        _fetch_thumbnail_async(*job);
      changed.insert(job->iid);
    } else if (auto* exit = std::get_if<ExitEvent>(&event)) {
      if (Job* job = jobs.find(exit->iid)) {
        _finish_job(*job, exit->code);
        changed.insert(exit->iid);
      }
      _schedule();
      _after_queue_change();
    } else {
      _on_app_event(event);
    }
  }
  for (const std::string& iid : changed) {
    Job* job = jobs.find(iid);
    if (!job) continue;
    // Back-pressure: the reader of a job whose lines pile up waits for room.
    if (job->task) job->task->queued(events->lines_waiting(iid));
    _refresh_row(*job);
  }
  if (!changed.empty()) _refresh_summary();
}

void App::_fetch_thumbnail_async(Job& job) {
  const std::string url = *job.progress.thumbnail;
  job.thumb_url = url;
  if (!tools.ffmpeg || !job.card) return;
  // Copies for the worker: it never sees the job, the card or the App.
  const std::string ffmpeg = *tools.ffmpeg;
  const std::string proxy = job.options.proxy;
  const std::string iid = job.iid;
  const auto [width, height] = job.card->thumbnail.size;
  std::thread([queue = events, slots = _thumbnail_slots, url, ffmpeg, proxy, iid, width = width,
               height = height] {
    slots->acquire();
    std::optional<std::string> png;
    try {
      png = fetch_thumbnail(url, ffmpeg, width, height, proxy);
    } catch (...) {
      // A cover is optional: a failed fetch leaves the placeholder.
    }
    slots->release();
    if (png) queue->post(ThumbnailEvent{iid, url, std::move(*png)});
  }).detach();
}

void App::_on_app_event(const Event& event) {
  if (auto* thumb = std::get_if<ThumbnailEvent>(&event)) {
    Job* job = jobs.find(thumb->iid);
    if (!job || !job->card || job->thumb_url != thumb->url) return;
    try {
      job->card->thumbnail.show(
          std::span(reinterpret_cast<const std::uint8_t*>(thumb->png.data()), thumb->png.size()));
    } catch (const tk::TclError&) {
      // A picture Tk cannot show: the card keeps what it showed.
    }
  } else if (auto* engine = std::get_if<EngineEvent>(&event)) {
    ++_engine_events;
    _show_engine_info(engine->version, engine->latest);
  } else if (auto* line = std::get_if<UpdateLineEvent>(&event)) {
    _on_update_line(line->line);
  } else if (auto* exit = std::get_if<UpdateExitEvent>(&event)) {
    _finish_update(exit->code);
  }
}

}  // namespace pelmora
