/*
 * Passes events from the workers to their one consumer through a deque behind a mutex, and names
 * the kind of an event. Beside the deque runs a count of queued lines per iid: post raises it
 * before appending, take lowers it as a line leaves. Both happen under the lock that guards the
 * deque, so a reader holding it sees counts that match the events.
 */
#include "gui/events.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace pelmora {
namespace {

// Joins several lambdas into one callable for std::visit, which needs a handler for each
// alternative: a type added to Event without a lambda in event_kind does not compile.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Clang before 17 deduces no aggregate's template arguments by itself.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string_view event_kind(const Event& event) {
  return std::visit(Overloaded{
                        [](const LineEvent&) { return std::string_view("line"); },
                        [](const ExitEvent&) { return std::string_view("exit"); },
                        [](const EngineEvent&) { return std::string_view("engine"); },
                        [](const ThumbnailEvent&) { return std::string_view("thumbnail"); },
                        [](const UpdateLineEvent&) { return std::string_view("update-line"); },
                        [](const UpdateExitEvent&) { return std::string_view("update-exit"); },
                        [](const InstallProgressEvent&) { return std::string_view("install-progress"); },
                        [](const InstallExitEvent&) { return std::string_view("install-exit"); },
                        [](const OpenFailedEvent&) { return std::string_view("open-failed"); },
                        [](const HandoverEvent&) { return std::string_view("handover"); },
                        [](const NetworkEvent&) { return std::string_view("network"); },
                        [](const FolderMovedEvent&) { return std::string_view("folder-moved"); },
                    },
                    event);
}

std::size_t EventQueue::post(Event event) {
  const std::lock_guard lock(_mutex);
  std::size_t waiting = 0;
  // `line` points into `event`, so the iid is read before the move below; after it only `it` is
  // used. With two lines of an iid waiting, a third makes the count 3, which is returned.
  if (const auto* line = std::get_if<LineEvent>(&event)) {
    auto it = _lines_waiting.find(line->iid);
    if (it == _lines_waiting.end()) it = _lines_waiting.emplace(line->iid, 0).first;
    waiting = ++it->second;
    try {
      _events.push_back(std::move(event));
    } catch (...) {
      // The line was not queued, so its count is taken back; otherwise no take would ever lower it
      // again.
      if (--it->second == 0) _lines_waiting.erase(it);
      throw;
    }
    return waiting;
  }
  _events.push_back(std::move(event));
  return waiting;
}

std::vector<Event> EventQueue::take(std::size_t max) {
  std::vector<Event> taken;
  const std::lock_guard lock(_mutex);
  const std::size_t n = std::min(max, _events.size());
  // Reserving first means that running out of memory is met before a count or an event has
  // changed: the push_back calls below need no new storage.
  taken.reserve(n);
  const auto last = _events.begin() + static_cast<std::ptrdiff_t>(n);
  for (auto it = _events.begin(); it != last; ++it) {
    if (const auto* line = std::get_if<LineEvent>(&*it)) {
      // Counted down before the move below empties the iid. The last waiting line removes the
      // entry.
      const auto count = _lines_waiting.find(line->iid);
      if (count != _lines_waiting.end() && --count->second == 0) _lines_waiting.erase(count);
    }
    taken.push_back(std::move(*it));
  }
  _events.erase(_events.begin(), last);
  return taken;
}

std::size_t EventQueue::lines_waiting(std::string_view iid) const {
  const std::lock_guard lock(_mutex);
  const auto it = _lines_waiting.find(iid);
  return it == _lines_waiting.end() ? 0 : it->second;
}

std::size_t EventQueue::size() const {
  const std::lock_guard lock(_mutex);
  return _events.size();
}

}  // namespace pelmora
