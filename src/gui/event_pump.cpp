// The event pump: every POLL_MS the user-interface thread takes what the
// workers posted, hands it to the part that owns it and has redrawn what
// changed.
#include "gui/event_pump.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gui/download_queue.h"
#include "gui/engine_status.h"
#include "gui/link_inbox.h"
#include "gui/result_actions.h"

namespace pelmora {

EventPump::EventPump(tk::Interp& tk, std::shared_ptr<EventQueue> events, std::function<bool()> window_alive,
                     DownloadQueue& queue, EngineStatus& engine, ResultActions& results, LinkInbox& inbox)
    : tk_(tk),
      events_(std::move(events)),
      window_alive_(std::move(window_alive)),
      queue_(queue),
      engine_(engine),
      results_(results),
      inbox_(inbox) {}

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
  // Each event is handled on its own: a fault in one is kept for the fault
  // hook and the tick goes on with the next, so no other event is lost (an
  // exit among them would leave its job running for good). The faults are
  // reported after the next tick is armed, since the hook's dialog runs a
  // nested event loop in which the downloads go on.
  std::vector<tk::Fault> faults;
  const auto guarded = [&faults](auto&& handle) {
    try {
      handle();
    } catch (...) {
      tk::Fault fault = tk::fault_of(std::current_exception());
      // The same fault over and over (every line of one job) is one report.
      const auto same = [&fault](const tk::Fault& seen) {
        return seen.kind == fault.kind && seen.message == fault.message;
      };
      if (std::find_if(faults.begin(), faults.end(), same) == faults.end())
        faults.push_back(std::move(fault));
    }
  };

  std::vector<Event> batch;
  guarded([&] { batch = events_->take(EVENTS_PER_TICK); });
  std::set<std::string, std::less<>> changed;
  for (Event& event : batch) {
    guarded([&] {
      if (auto* line = std::get_if<LineEvent>(&event)) {
        if (queue_.on_line(*line)) changed.insert(line->iid);
      } else if (auto* exit = std::get_if<ExitEvent>(&event)) {
        // Redrawn even when handling the end faults half-way: the card shows
        // the state the job was left in.
        changed.insert(exit->iid);
        queue_.on_exit(*exit);
      } else if (auto* thumb = std::get_if<ThumbnailEvent>(&event)) {
        queue_.on_thumbnail(*thumb);
      } else if (auto* engine = std::get_if<EngineEvent>(&event)) {
        engine_.on_engine_event(*engine);
      } else if (auto* update_line = std::get_if<UpdateLineEvent>(&event)) {
        engine_.on_update_line(update_line->line);
      } else if (auto* update_exit = std::get_if<UpdateExitEvent>(&event)) {
        engine_.finish_update(update_exit->code);
      } else if (auto* install_progress = std::get_if<InstallProgressEvent>(&event)) {
        engine_.on_install_progress(*install_progress);
      } else if (auto* install_exit = std::get_if<InstallExitEvent>(&event)) {
        engine_.finish_install(install_exit->result);
      } else if (auto* open_failed = std::get_if<OpenFailedEvent>(&event)) {
        results_.on_open_failed(*open_failed);
      } else if (auto* handover = std::get_if<HandoverEvent>(&event)) {
        inbox_.on_handover(*handover);
      } else if (auto* network = std::get_if<NetworkEvent>(&event)) {
        queue_.on_network(*network);
      } else if (auto* moved = std::get_if<FolderMovedEvent>(&event)) {
        queue_.on_folder_moved(*moved);
      }
    });
  }
  for (const std::string& iid : changed) guarded([&] { queue_.redraw(iid); });
  if (!changed.empty()) guarded([&] { queue_.refresh_summary(); });

  // The next tick is armed whatever happened in this one.
  try {
    start();
  } catch (...) {
    // The main window is gone: the program is ending.
  }
  for (const tk::Fault& fault : faults) tk_.report_fault(fault);
}

}  // namespace pelmora
