/*
 * Puts a window manager on a private screen and runs xdotool and wmctrl against it. The child
 * processes find the screen through DISPLAY, so PrivateDesktop makes the display first.
 * WindowManager polls through wmctrl() until openbox answers, and its failure makes PrivateDesktop
 * try again.
 */
#include "support/desktop.h"

#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/child_posix.h"
#include "support/support.h"

namespace pelmora::test {

WindowManager::WindowManager() {
  int error = 0;
  // setpriv sets PR_SET_PDEATHSIG in openbox first: it goes when the thread
  // that started it goes, on a crash of the test too.
  wm_ = platform::Child::spawn({require_tool("setpriv").string(), "--pdeathsig", "KILL", "--",
                                require_tool("openbox").string(), "--sm-disable"},
                               {}, error);
  if (!wm_) throw std::runtime_error("cannot start openbox");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string out;
    if (wmctrl({"-m"}, &out) == 0 && out.find("Name: Openbox") != std::string::npos) return;
    if (::kill(wm_->pid(), 0) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // No destructor runs for an object whose constructor throws, so the process is ended and reaped
  // here.
  wm_->kill_tree();
  wm_->wait();
  wm_.reset();
  throw std::runtime_error("openbox did not come up");
}

WindowManager::~WindowManager() {
  if (!wm_) return;
  wm_->kill_tree();
  wm_->wait();
}

PrivateDesktop::PrivateDesktop(bool window_manager) {
  for (int attempt = 0;; ++attempt) {
    display_ = std::make_unique<PrivateDisplay>();
    if (!window_manager) return;
    try {
      wm_ = std::make_unique<WindowManager>();
      return;
    } catch (const std::runtime_error&) {
      // Dropped before the next attempt: a PrivateDisplay made while the old one lived would save
      // the old private name as the DISPLAY to restore.
      display_.reset();
      if (attempt == 2) throw;
    }
  }
}

PrivateDesktop::~PrivateDesktop() {
  wm_.reset();
  display_.reset();
}

int xdotool(const std::vector<std::string>& args) {
  // timeout exits with 124 when it has to end a hung tool, so that reads as failure.
  std::vector<std::string> argv{"timeout", "10", require_tool("xdotool").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

int wmctrl(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv{"timeout", "10", require_tool("wmctrl").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, out);
}

}  // namespace pelmora::test
