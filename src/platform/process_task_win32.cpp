#include "platform/child_win32.h"
#include "platform/process_task.h"

namespace pelmora::platform {

struct ProcessTask::Native {
  std::unique_ptr<Child> child;
};

void ProcessTask::NativeDeleter::operator()(Native* child) const { delete child; }

std::optional<int> exit_signal(std::int64_t) { return std::nullopt; }

void ProcessTask::end_tree(Native& native) {
  // "taskkill /PID {pid} /T /F" unless the child has already exited; the
  // process handle the task keeps open means that pid is still the child's.
  native.child->kill_tree();
}

void ProcessTask::run() {
  DWORD error = 0;
  auto child = Child::spawn(command_, {.stdin_pipe = false, .merge_stderr = true}, error);
  if (!child) {
    deliver(start_failure_line(command_.empty() ? std::string() : command_.front(), winerror_text(error)));
    finish(START_FAILED);
    return;
  }
  Child& c = *child;
  publish(NativePtr(new Native{std::move(child)}));

  LineSplitter lines([this](const std::string& line) { deliver(line); });
  read_all(c.out().get(), [&](std::string_view bytes) { lines.feed(bytes); });
  lines.finish();
  c.out().reset();
  finish(static_cast<std::int64_t>(c.wait()));
}

}  // namespace pelmora::platform
