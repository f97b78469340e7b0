// xclip as another X client that owns the CLIPBOARD selection (POSIX only).
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/child_posix.h"
#include "platform/run_capture.h"
#include "support/support.h"

namespace pelmora::test {

// Whether anyone owns CLIPBOARD and answers within `limit`, asked through a
// separate xclip. An owner that cannot answer now counts as none: a Tk of
// this process whose thread waits here, say, whose giving up of the
// selection has not left its output buffer yet.
inline bool clipboard_owned(std::chrono::milliseconds limit = std::chrono::seconds(2)) {
  auto r = platform::run_capture(
      {require_tool("xclip").string(), "-o", "-selection", "clipboard", "-t", "TARGETS"}, limit);
  return r && r->exit_code == 0;
}

// Waits up to 10 s for the ownership to become `owned`, asking again while
// the answer is not yet the one awaited; false when it did not become so.
inline bool wait_for_clipboard_owned(bool owned) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (clipboard_owned() != owned) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// xclip serving `data` as CLIPBOARD in the form `type` until this object goes.
class XclipOwner {
 public:
  explicit XclipOwner(const std::string& data, const std::string& type = "UTF8_STRING") {
    write_file(dir_ / "data", data);
    int error = 0;
    child_ = platform::Child::spawn({require_tool("xclip").string(), "-quiet", "-selection", "clipboard",
                                     "-t", type, "-i", (dir_ / "data").string()},
                                    {}, error);
    if (!child_) throw std::runtime_error("cannot start xclip");
    if (!wait_for_clipboard_owned(true)) throw std::runtime_error("xclip did not take CLIPBOARD");
  }
  ~XclipOwner() {
    ::kill(child_->pid(), SIGCONT);
    child_->kill_tree();
    child_->wait();
    wait_for_clipboard_owned(false);
  }
  XclipOwner(const XclipOwner&) = delete;
  XclipOwner& operator=(const XclipOwner&) = delete;

  // Keeps it owning the selection but unable to answer.
  void freeze() { ::kill(child_->pid(), SIGSTOP); }

 private:
  TempDir dir_;
  std::unique_ptr<platform::Child> child_;
};

}  // namespace pelmora::test
