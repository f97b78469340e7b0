#include "platform/process_task.h"

#include <thread>

#include "platform/utf8.h"

namespace pelmora::platform {

std::shared_ptr<ProcessTask> ProcessTask::create(std::vector<std::string> command, LineCallback on_line,
                                                 ExitCallback on_exit) {
  return std::shared_ptr<ProcessTask>(
      new ProcessTask(std::move(command), std::move(on_line), std::move(on_exit)));
}

ProcessTask::ProcessTask(std::vector<std::string> command, LineCallback on_line, ExitCallback on_exit)
    : command_(std::move(command)), on_line_(std::move(on_line)), on_exit_(std::move(on_exit)) {}

void ProcessTask::start() {
  if (started_.exchange(true)) return;
  // The thread keeps the task alive until it has delivered everything.
  std::thread([self = shared_from_this()] { self->run(); }).detach();
}

void ProcessTask::stop() {
  stopped_.store(true, std::memory_order_seq_cst);
  {
    // Under the lock, so that a reader about to wait for room sees the flag.
    std::lock_guard lock(queue_mutex_);
  }
  queue_cv_.notify_all();
  if (Native* child = process_.load(std::memory_order_seq_cst)) end_tree(*child);
}

void ProcessTask::limit_queue() { limited_ = true; }

void ProcessTask::queued(std::size_t lines) {
  {
    std::lock_guard lock(queue_mutex_);
    while (queued_sizes_.size() > lines) {
      queued_bytes_ -= queued_sizes_.front();
      queued_sizes_.pop_front();
    }
  }
  queue_cv_.notify_all();
}

// The line is counted once on_line has posted it, so that a count reported
// under the consumer's own lock never misses a line that its queue holds.
void ProcessTask::deliver(const std::string& line) {
  if (!limited_) {
    if (on_line_) on_line_(line);
    return;
  }
  {
    std::unique_lock lock(queue_mutex_);
    queue_cv_.wait(lock, [&] {
      return stopped_.load(std::memory_order_seq_cst) ||
             (queued_sizes_.size() < MAX_QUEUED_LINES && queued_bytes_ < MAX_QUEUED_BYTES);
    });
  }
  if (on_line_) on_line_(line);
  std::lock_guard lock(queue_mutex_);
  queued_sizes_.push_back(line.size());
  queued_bytes_ += line.size();
}

ProcessTask::~ProcessTask() = default;

void ProcessTask::publish(NativePtr child) {
  owned_ = std::move(child);
  process_.store(owned_.get(), std::memory_order_seq_cst);
  if (stopped_.load(std::memory_order_seq_cst)) end_tree(*owned_);
}

void ProcessTask::finish(std::int64_t code) {
  if (on_exit_) on_exit_(code);
  {
    std::lock_guard lock(done_mutex_);
    done_ = true;
  }
  done_cv_.notify_all();
}

void ProcessTask::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(done_mutex_);
  done_cv_.wait_for(lock, timeout, [this] { return done_; });
}

void LineSplitter::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t lf = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, lf);
    if (dropping_) {
      // The rest of a cut line goes, up to its LF.
    } else if (pending_.size() + piece.size() > MAX_LINE_BYTES) {
      pending_.append(piece.substr(0, MAX_LINE_BYTES - pending_.size()));
      emit_cut();
      dropping_ = true;
    } else if (lf == std::string_view::npos) {
      pending_.append(piece);
    } else if (pending_.empty()) {
      emit(piece);
    } else {
      pending_.append(piece);
      emit(pending_);
      pending_.clear();
    }
    if (lf == std::string_view::npos) break;
    dropping_ = false;
    bytes.remove_prefix(lf + 1);
  }
}

void LineSplitter::finish() {
  dropping_ = false;
  if (pending_.empty()) return;
  std::string last = std::move(pending_);
  pending_.clear();
  emit(last);
}

// pending_ holds the first MAX_LINE_BYTES bytes of a longer line.
void LineSplitter::emit_cut() {
  const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  // A character that the cut splits goes whole: its first bytes go too.
  size_t end = pending_.size(), start = end;
  while (start > 0 && end - start < 3 && continuation(pending_[start - 1])) --start;
  if (start > 0) {
    const unsigned char lead = static_cast<unsigned char>(pending_[start - 1]);
    const size_t need = lead >= 0xF0 && lead <= 0xF4   ? 4
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                                                       : 1;
    if (need > end - (start - 1)) end = start - 1;
  }
  std::string line = to_valid_utf8(std::string_view(pending_).substr(0, end));
  // Each invalid byte became three: the text may have grown past the limit.
  if (line.size() > MAX_LINE_BYTES) {
    size_t cut = MAX_LINE_BYTES;
    while (cut > 0 && continuation(line[cut])) --cut;
    line.resize(cut);
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  line += LINE_CUT_MARK;
  std::string().swap(pending_);  // gives the mebibyte back
  if (sink_) sink_(line);
}

void LineSplitter::emit(std::string_view piece) {
  std::string line = to_valid_utf8(piece);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (sink_) sink_(line);
}

std::string start_failure_line(const std::string& program, const std::string& error) {
  return "ERROR: не удалось запустить " + program + ": " + error;
}

}  // namespace pelmora::platform
