// The event pump: every POLL_MS the user-interface thread takes what the
// workers posted and hands each event to the part that owns it.
//
// Owns: its timer, and the order of a tick: the events in the order they
// were posted, then the cards whose jobs brought lines, then the summary.
// Each of these is handled on its own: a fault in one goes to the fault hook
// (once per tick for faults alike) after the next tick is armed, and the
// rest of the tick goes on.
// May touch: the event queue (taking), the download queue (job lines, job
// ends, covers) and the engine status (version check, update lines and
// end), the result actions (an opener's failure) and the link inbox (links
// handed over by another start); nothing else.
// Thread: the user-interface thread; workers only post to the event queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "gui/events.h"
#include "tk/interp.h"

namespace pelmora {

class DownloadQueue;
class EngineStatus;
class LinkInbox;
class ResultActions;

namespace test {
struct AppProbe;
}

class EventPump {
 public:
  static constexpr std::chrono::milliseconds POLL_MS{150};
  static constexpr std::size_t EVENTS_PER_TICK = 5000;

  // `window_alive` tells whether the main window still exists: the pump ends
  // with it.
  EventPump(tk::Interp& tk, std::shared_ptr<EventQueue> events, std::function<bool()> window_alive,
            DownloadQueue& queue, EngineStatus& engine, ResultActions& results, LinkInbox& inbox);
  ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // Arms the first tick; each tick arms the next.
  void start();
  void stop();

 private:
  friend struct test::AppProbe;
  void poll();

  tk::Interp& tk_;
  std::shared_ptr<EventQueue> events_;
  std::function<bool()> window_alive_;
  DownloadQueue& queue_;
  EngineStatus& engine_;
  ResultActions& results_;
  LinkInbox& inbox_;
  tk::Timer poll_timer_;
};

}  // namespace pelmora
