// A private X display with a window manager, and real input through xdotool,
// for tests of behaviour that needs them: pointer enter and leave, clicks,
// keys, close requests, transient windows and placement.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/display.h"

namespace pelmora::platform {
class Child;
}

namespace pelmora::test {

// openbox on the current DISPLAY, ready once `wmctrl -m` names it. Throws
// std::runtime_error when it does not come up within 10 s.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  std::unique_ptr<platform::Child> wm_;
};

// A PrivateDisplay (DISPLAY points at it while the object lives), with a
// window manager when asked for. openbox now and then fails to open a display
// that Xvfb has just opened; a new display is tried then, three times in all.
class PrivateDesktop {
 public:
  explicit PrivateDesktop(bool window_manager = true);
  ~PrivateDesktop();
  const std::string& name() const { return display_->name(); }

 private:
  std::unique_ptr<PrivateDisplay> display_;
  std::unique_ptr<WindowManager> wm_;
};

// Runs xdotool with these arguments on the current DISPLAY, bounded to 10 s;
// returns its exit status.
int xdotool(const std::vector<std::string>& args);
// The same for wmctrl.
int wmctrl(const std::vector<std::string>& args, std::string* out = nullptr);

}  // namespace pelmora::test
