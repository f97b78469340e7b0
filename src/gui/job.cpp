/*
 * Implements the bounded log, the job's title and the job table. The table keeps two views of the
 * same jobs: a vector that owns them in order and a map from iid to plain pointers. add and remove
 * change both, so find needs the map alone. The pointers stay valid when the vector grows or
 * shifts, since it moves only the owning pointers.
 */
#include "gui/job.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/unicode_text.h"

namespace pelmora {

bool is_restartable(std::string_view state) {
  return std::find(RESTARTABLE.begin(), RESTARTABLE.end(), state) != RESTARTABLE.end();
}

const std::string& LogRing::push(std::string_view entry) {
  static const std::string none;
  // Without this a limit of 0 would make the loop below pop from an empty deque, as 0 >= 0 holds.
  if (_limit == 0) return none;
  while (_entries.size() >= _limit) _entries.pop_front();
  return _entries.emplace_back(cut_utf8(entry, LOG_ENTRY_BYTES));
}

std::string job_iid(long long n) { return "job" + std::to_string(n); }

Job::Job(std::string iid, std::string url, Options options)
    : iid(std::move(iid)), url(std::move(url)), options(std::move(options)) {}

std::string Job::title() const {
  const std::string video = progress.title.value_or("");
  const std::string playlist = progress.playlist_title.value_or("");
  // A playlist's card keeps its name while its items go by; the current
  // item is named in the status line.
  if (progress.items > 1 && !playlist.empty()) return playlist;
  if (!video.empty()) return video;
  return url;
}

Job& JobTable::add(std::unique_ptr<Job> job) {
  if (!job) throw std::invalid_argument("JobTable::add: no job");
  // A map keeps its first entry for a key, so a duplicate would be in the list yet out of reach of
  // find.
  if (_by_iid.contains(job->iid)) throw std::invalid_argument("JobTable::add: " + job->iid + " exists");
  Job& added = *job;
  _by_iid.emplace(added.iid, &added);
  try {
    _entries.push_back(std::move(job));
  } catch (...) {
    // A failed push_back leaves `job` its owner, so `added` is still valid here.
    _by_iid.erase(added.iid);
    throw;
  }
  return added;
}

std::unique_ptr<Job> JobTable::remove(std::string_view iid) {
  const auto found = _by_iid.find(iid);
  if (found == _by_iid.end()) return nullptr;
  const Job* target = found->second;
  _by_iid.erase(found);
  const auto it = std::find_if(_entries.begin(), _entries.end(),
                               [&](const std::unique_ptr<Job>& j) { return j.get() == target; });
  // Ownership is taken out first, so erasing the slot does not destroy the job; later jobs move up
  // one place in unchanged order.
  std::unique_ptr<Job> taken = std::move(*it);
  _entries.erase(it);
  return taken;
}

Job* JobTable::find(std::string_view iid) {
  const auto found = _by_iid.find(iid);
  return found == _by_iid.end() ? nullptr : found->second;
}

const Job* JobTable::find(std::string_view iid) const {
  const auto found = _by_iid.find(iid);
  return found == _by_iid.end() ? nullptr : found->second;
}

}  // namespace pelmora
