#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/child_posix.h"
#include "platform/process_task.h"

namespace pelmora::platform {

struct ProcessTask::Native {
  std::unique_ptr<Child> child;
};

void ProcessTask::NativeDeleter::operator()(Native* child) const { delete child; }

namespace {

// "[Errno {n}] {text}" with the system's text, trailing blanks and points removed.
std::string errno_text(int error) {
  std::string text = std::system_category().message(error);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return "[Errno " + std::to_string(error) + "] " + text;
}

}  // namespace

std::optional<int> exit_signal(std::int64_t code) {
  if (code > 128 && code <= 128 + 64) return static_cast<int>(code - 128);
  return std::nullopt;
}

void ProcessTask::end_tree(Native& native) {
  // Child::kill_tree signals the whole process group (the stand-in for
  // "taskkill /T /F") and never a child that has already been reaped.
  native.child->kill_tree();
}

void ProcessTask::run() {
  int error = 0;
  auto child = Child::spawn(command_, {.stdin_pipe = false, .merge_stderr = true}, error);
  if (!child) {
    deliver(start_failure_line(command_.empty() ? std::string() : command_.front(), errno_text(error)));
    finish(START_FAILED);
    return;
  }
  Child& c = *child;
  publish(NativePtr(new Native{std::move(child)}));

  LineSplitter lines([this](const std::string& line) { deliver(line); });
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(c.out().get(), buf, sizeof buf);
    if (n > 0) {
      lines.feed(std::string_view(buf, static_cast<size_t>(n)));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  lines.finish();
  c.out().reset();
  finish(c.wait());
}

}  // namespace pelmora::platform
