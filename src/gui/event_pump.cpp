// The event pump: every POLL_MS the user-interface thread takes what the
// workers posted, hands it to the part that owns it and has redrawn what
// changed.
#include "gui/event_pump.h"

#include <set>
#include <string>

#include "gui/download_queue.h"
#include "gui/engine_status.h"
#include "gui/result_actions.h"

namespace pelmora {

EventPump::EventPump(tk::Interp& tk, std::shared_ptr<EventQueue> events, std::function<bool()> window_alive,
                     DownloadQueue& queue, EngineStatus& engine, ResultActions& results)
    : tk_(tk),
      events_(std::move(events)),
      window_alive_(std::move(window_alive)),
      queue_(queue),
      engine_(engine),
      results_(results) {}

EventPump::~EventPump() {
  try {
    stop();
  } catch (...) {
    // The interpreter is on its way out: nothing is left to cancel.
  }
}

void EventPump::start() {
  poll_timer_ = tk_.after(POLL_MS, [this] { poll(); });
}

void EventPump::stop() { tk_.cancel(poll_timer_); }

void EventPump::poll() {
  // The pump ends with the main window: an interpreter that outlives it (an
  // embedding, a test) runs no tick on widgets that are gone.
  if (!window_alive_()) return;
  // The next tick is armed whatever happens in this one: a fault in one
  // event's handling goes to the fault hook and must not stop the pump.
  struct Rearm {
    EventPump* pump;
    ~Rearm() {
      try {
        pump->start();
      } catch (...) {
        // The main window is gone: the program is ending.
      }
    }
  } rearm{this};

  std::set<std::string, std::less<>> changed;
  for (Event& event : events_->take(EVENTS_PER_TICK)) {
    if (auto* line = std::get_if<LineEvent>(&event)) {
      if (queue_.on_line(*line)) changed.insert(line->iid);
    } else if (auto* exit = std::get_if<ExitEvent>(&event)) {
      if (queue_.on_exit(*exit)) changed.insert(exit->iid);
    } else if (auto* thumb = std::get_if<ThumbnailEvent>(&event)) {
      queue_.on_thumbnail(*thumb);
    } else if (auto* engine = std::get_if<EngineEvent>(&event)) {
      engine_.on_engine_event(*engine);
    } else if (auto* update_line = std::get_if<UpdateLineEvent>(&event)) {
      engine_.on_update_line(update_line->line);
    } else if (auto* update_exit = std::get_if<UpdateExitEvent>(&event)) {
      engine_.finish_update(update_exit->code);
    } else if (auto* open_failed = std::get_if<OpenFailedEvent>(&event)) {
      results_.on_open_failed(*open_failed);
    }
  }
  for (const std::string& iid : changed) queue_.redraw(iid);
  if (!changed.empty()) queue_.refresh_summary();
}

}  // namespace pelmora
