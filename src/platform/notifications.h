// Desktop notifications: a short notice outside the program's window that
// brings the window back when clicked.
//
// Linux and other freedesktop systems: org.freedesktop.Notifications on the
// session bus, called through sd-bus (libsystemd) without waiting: the
// connection is opened with the first notice, and its replies and the
// click (ActionInvoked, action "default") arrive on the connection's
// descriptor, which the owner watches and hands to process(). Windows: a
// balloon of a notification-area icon of its own (Shell_NotifyIconW with
// NIF_INFO), removed again once the balloon is gone; its messages reach a
// message-only window of the notifier's own through the thread's message
// loop, so there is no descriptor to watch.
//
// Thread safety: one thread, the one that made the notifier; the callbacks
// run on it, from show() or process() (POSIX) or the message loop
// (Windows).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pelmora::platform {

class Notifier {
 public:
  struct Callbacks {
    // The user clicked a notice of this notifier.
    std::function<void()> activated;
    // A notice could not be shown (no bus, no notification service, no
    // notification area): the system's words, for the program's log.
    std::function<void(const std::string& why)> failed;
  };
  // `app_name` names the program to the notification service; `icon` is a
  // freedesktop icon name (POSIX) and unused on Windows, where the
  // executable's own icon is shown.
  Notifier(std::string app_name, std::string icon, Callbacks callbacks);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Shows a notice (texts in UTF-8). Failures go to `failed`, now or later.
  void show(const std::string& summary, const std::string& body);

  // POSIX: the descriptor to watch for input while it is not -1 (it changes
  // only in show()); process() handles what arrived. Windows: always -1.
  int wait_fd() const;
  void process();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pelmora::platform
