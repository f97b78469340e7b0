/*
 * Sends notices as asynchronous Notify calls over a session-bus connection opened on demand, and
 * turns what comes back into the owner's callbacks. show() connects, subscribes to two signals,
 * issues the call and runs process(), which lets sd-bus dispatch to the static handlers until
 * nothing is pending. The reply to Notify adds the notice's id to a list, the action signal is
 * checked against that list, and the closed signal takes the id out. A null bus pointer is the
 * shared sign of no connection.
 */
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/notifications.h"

namespace pelmora::platform {

namespace {

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";

// sd-bus returns failures as negative errno values, -ENOENT for example, while strerror wants them
// positive.
std::string system_text(int negative_errno) { return std::strerror(-negative_errno); }

}  // namespace

struct Notifier::State {
  std::string app_name, icon;
  Callbacks callbacks;
  // The session bus, from the first notice on; dropped when it fails, so
  // that the next notice connects afresh.
  sd_bus* bus = nullptr;
  // The notices shown and not yet closed: a click on one of them counts.
  std::vector<std::uint32_t> shown;

  ~State() { drop(); }

  void drop() {
    if (!bus) return;
    sd_bus_close(bus);
    // sd_bus_unref returns null, which marks the state as unconnected; the ids go too, as their
    // closing signals can no longer arrive.
    bus = sd_bus_unref(bus);
    shown.clear();
  }

  void fail(const std::string& why) {
    if (callbacks.failed) callbacks.failed(why);
  }

  bool connect() {
    if (bus) return true;
    const int r = sd_bus_open_user(&bus);
    if (r < 0) {
      bus = nullptr;
      fail("нет сеансовой шины D-Bus (" + system_text(r) + ")");
      return false;
    }
    // The signals of every notice; those of other programs' notices are
    // told apart by their numbers.
    if (sd_bus_match_signal_async(bus, nullptr, nullptr, PATH, SERVICE, "ActionInvoked", on_action, nullptr,
                                  this) < 0 ||
        sd_bus_match_signal_async(bus, nullptr, nullptr, PATH, SERVICE, "NotificationClosed", on_closed,
                                  nullptr, this) < 0) {
      // Without this, the next connect() would see a bus and return true although its matches are
      // incomplete.
      drop();
      fail("нет сеансовой шины D-Bus");
      return false;
    }
    return true;
  }

  static int on_reply(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* state = static_cast<State*>(self);
    // A call that times out also ends here, as an error message that sd-bus makes itself.
    if (sd_bus_message_is_method_error(reply, nullptr)) {
      const sd_bus_error* error = sd_bus_message_get_error(reply);
      state->fail(std::string("служба уведомлений не ответила: ") + (error && error->message ? error->message
                                                                     : error && error->name  ? error->name
                                                                                            : "ошибка"));
      return 0;
    }
    std::uint32_t id = 0;
    if (sd_bus_message_read(reply, "u", &id) >= 0) state->shown.push_back(id);
    return 0;
  }

  static int on_action(sd_bus_message* signal, void* self, sd_bus_error*) {
    auto* state = static_cast<State*>(self);
    std::uint32_t id = 0;
    const char* key = nullptr;
    if (sd_bus_message_read(signal, "us", &id, &key) < 0 || !key) return 0;
    if (std::string_view(key) != "default" ||
        std::find(state->shown.begin(), state->shown.end(), id) == state->shown.end())
      return 0;
    if (state->callbacks.activated) state->callbacks.activated();
    return 0;
  }

  static int on_closed(sd_bus_message* signal, void* self, sd_bus_error*) {
    auto* state = static_cast<State*>(self);
    std::uint32_t id = 0, reason = 0;
    // Ids of other programs' notices are not in the list, so erasing them changes nothing.
    if (sd_bus_message_read(signal, "uu", &id, &reason) >= 0) std::erase(state->shown, id);
    return 0;
  }
};

Notifier::Notifier(std::string app_name, std::string icon, Callbacks callbacks)
    : state_(std::make_unique<State>()) {
  state_->app_name = std::move(app_name);
  state_->icon = std::move(icon);
  state_->callbacks = std::move(callbacks);
}

Notifier::~Notifier() = default;

void Notifier::show(const std::string& summary, const std::string& body) {
  State& s = *state_;
  if (!s.connect()) return;
  sd_bus_message* call = nullptr;
  int r = sd_bus_message_new_method_call(s.bus, &call, SERVICE, PATH, SERVICE, "Notify");
  // app_name, replaces_id, app_icon, summary, body, actions (the default
  // action is the click on the notice), hints, expire_timeout (the
  // server's own).
  if (r >= 0)
    r = sd_bus_message_append(call, "susss", s.app_name.c_str(), std::uint32_t{0}, s.icon.c_str(),
                              summary.c_str(), body.c_str());
  // The 2 counts strings, not actions: one key and its label.
  if (r >= 0) r = sd_bus_message_append(call, "as", 2, "default", "Открыть");
  if (r >= 0) r = sd_bus_message_append(call, "a{sv}", 1, "desktop-entry", "s", s.icon.c_str());
  if (r >= 0) r = sd_bus_message_append(call, "i", std::int32_t{-1});
  if (r >= 0) r = sd_bus_call_async(s.bus, nullptr, call, State::on_reply, &s, 0);
  // Accepts null, and the pending call holds its own reference, so one release serves success and
  // failure.
  sd_bus_message_unref(call);
  if (r < 0) {
    s.drop();
    s.fail("сообщение D-Bus не отправлено (" + system_text(r) + ")");
    return;
  }
  // A fresh connection may still be in its handshake with the call only queued; this moves both
  // along without waiting for input.
  process();
}

int Notifier::wait_fd() const { return state_->bus ? sd_bus_get_fd(state_->bus) : -1; }

void Notifier::process() {
  State& s = *state_;
  // The bus is tested again on each round because drop() sets it to null, which ends the loop
  // after an error.
  while (s.bus) {
    const int r = sd_bus_process(s.bus, nullptr);
    if (r == 0) break;
    if (r < 0) {
      s.drop();
      s.fail("связь с шиной D-Bus потеряна (" + system_text(r) + ")");
    }
  }
}

}  // namespace pelmora::platform
