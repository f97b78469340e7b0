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
  if (Native* child = process_.load(std::memory_order_seq_cst)) end_tree(*child);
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
  for (;;) {
    const size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) break;
    if (pending_.empty()) {
      emit(bytes.substr(0, lf));
    } else {
      pending_.append(bytes.substr(0, lf));
      emit(pending_);
      pending_.clear();
    }
    bytes.remove_prefix(lf + 1);
  }
  pending_.append(bytes);
}

void LineSplitter::finish() {
  if (pending_.empty()) return;
  std::string last = std::move(pending_);
  pending_.clear();
  emit(last);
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
