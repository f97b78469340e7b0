// The portal request over sd-bus: a match for the request's Response signal,
// made before the call so that no answer can come before it; the call itself
// asynchronous; everything read by sd_bus_process from poll().
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/folder_portal.h"
#include "platform/utf8_path.h"

namespace pelmora::platform {

namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";

struct SlotUnref {
  void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

std::string errno_text(int r) { return std::strerror(r < 0 ? -r : r); }

}  // namespace

struct FolderPortal::Bus {
  FolderPortal* owner = nullptr;
  sd_bus* bus = nullptr;
  Slot call, response, handle_response;
  std::string handle;  // the request's object path

  ~Bus() {
    call.reset();
    response.reset();
    handle_response.reset();
    if (bus) sd_bus_flush_close_unref(bus);
  }

  // The Response signal: "ua{sv}", 0 with "uris" when a folder was chosen.
  static int on_response(sd_bus_message* m, void* data, sd_bus_error*) {
    Bus& self = *static_cast<Bus*>(data);
    FolderPortal& owner = *self.owner;
    if (owner.state_ != State::waiting) return 0;
    std::uint32_t code = 2;
    if (sd_bus_message_read(m, "u", &code) < 0) code = 2;
    if (code == 1) {
      owner.state_ = State::cancelled;
      return 0;
    }
    if (code != 0) {
      owner.state_ = State::unavailable;
      owner.problem_ = "портал не смог показать окно выбора (ответ " + std::to_string(code) + ")";
      return 0;
    }
    std::filesystem::path chosen;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") > 0) {
      while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) break;
        if (key && std::strcmp(key, "uris") == 0 && sd_bus_message_enter_container(m, 'v', "as") > 0) {
          char** uris = nullptr;
          if (sd_bus_message_read_strv(m, &uris) >= 0 && uris) {
            if (uris[0] && chosen.empty()) chosen = path_of_file_uri(uris[0]);
            for (char** u = uris; *u; ++u) free(*u);
            free(static_cast<void*>(uris));
          }
          sd_bus_message_exit_container(m);
        } else {
          sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
      }
      sd_bus_message_exit_container(m);
    }
    if (chosen.empty()) {
      owner.state_ = State::cancelled;
    } else {
      owner.state_ = State::chosen;
      owner.folder_ = chosen;
    }
    return 0;
  }

  // The reply to OpenFile: the request's path, or an error (no portal).
  static int on_reply(sd_bus_message* m, void* data, sd_bus_error*) {
    Bus& self = *static_cast<Bus*>(data);
    FolderPortal& owner = *self.owner;
    if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
      owner.state_ = State::unavailable;
      owner.problem_ =
          std::string(e->name ? e->name : "") + (e->message ? std::string(": ") + e->message : "");
      return 0;
    }
    const char* path = nullptr;
    // Portals older than version 0.9 choose the path themselves: the
    // response then comes there.
    if (sd_bus_message_read(m, "o", &path) >= 0 && path && self.handle != path) {
      self.handle = path;
      sd_bus_slot* slot = nullptr;
      if (sd_bus_match_signal(self.bus, &slot, nullptr, path, "org.freedesktop.portal.Request", "Response",
                              on_response, &self) >= 0)
        self.handle_response.reset(slot);
    }
    return 0;
  }
};

FolderPortal::FolderPortal(const std::string& parent, const std::string& title,
                           const std::filesystem::path& start)
    : bus_(std::make_unique<Bus>()) {
  bus_->owner = this;
  const auto fail = [&](const std::string& what, int r) {
    state_ = State::unavailable;
    problem_ = what + ": " + errno_text(r);
  };
  int r = sd_bus_open_user(&bus_->bus);
  if (r < 0) {
    fail("нет сеансовой шины D-Bus", r);
    return;
  }
  const char* unique = nullptr;
  r = sd_bus_get_unique_name(bus_->bus, &unique);
  if (r < 0 || !unique) {
    fail("нет имени на шине D-Bus", r);
    return;
  }
  // The request's path is known in advance: the sender's name without its
  // ":" and with "_" for ".", and a token of the caller's.
  std::string sender = unique + 1;
  for (char& c : sender)
    if (c == '.') c = '_';
  std::random_device random;
  const std::string token = "pelmora" + std::to_string(random());
  bus_->handle = std::string(PORTAL_PATH) + "/request/" + sender + "/" + token;
  sd_bus_slot* slot = nullptr;
  r = sd_bus_match_signal(bus_->bus, &slot, nullptr, bus_->handle.c_str(), "org.freedesktop.portal.Request",
                          "Response", Bus::on_response, bus_.get());
  if (r < 0) {
    fail("шина D-Bus не приняла подписку", r);
    return;
  }
  bus_->response.reset(slot);

  sd_bus_message* raw = nullptr;
  r = sd_bus_message_new_method_call(bus_->bus, &raw, PORTAL, PORTAL_PATH,
                                     "org.freedesktop.portal.FileChooser", "OpenFile");
  if (r < 0) {
    fail("не удалось составить запрос к порталу", r);
    return;
  }
  Message m(raw);
  const std::string start_bytes = to_utf8(start);
  const bool built =
      sd_bus_message_append(m.get(), "ss", parent.c_str(), title.c_str()) >= 0 &&
      sd_bus_message_open_container(m.get(), 'a', "{sv}") >= 0 &&
      sd_bus_message_append(m.get(), "{sv}", "handle_token", "s", token.c_str()) >= 0 &&
      sd_bus_message_append(m.get(), "{sv}", "directory", "b", 1) >= 0 &&
      sd_bus_message_append(m.get(), "{sv}", "modal", "b", 1) >= 0 &&
      sd_bus_message_open_container(m.get(), 'e', "sv") >= 0 &&
      sd_bus_message_append(m.get(), "s", "current_folder") >= 0 &&
      sd_bus_message_open_container(m.get(), 'v', "ay") >= 0 &&
      // The folder as bytes, with its terminating NUL, as the portal wants it.
      sd_bus_message_append_array(m.get(), 'y', start_bytes.c_str(), start_bytes.size() + 1) >= 0 &&
      sd_bus_message_close_container(m.get()) >= 0 && sd_bus_message_close_container(m.get()) >= 0 &&
      sd_bus_message_close_container(m.get()) >= 0;
  if (!built) {
    fail("не удалось составить запрос к порталу", EINVAL);
    return;
  }
  slot = nullptr;
  // The user takes the time the user needs: the call only waits for the
  // portal to take the request.
  r = sd_bus_call_async(bus_->bus, &slot, m.get(), Bus::on_reply, bus_.get(), 0);
  if (r < 0) {
    fail("запрос к порталу не отправлен", r);
    return;
  }
  bus_->call.reset(slot);
  state_ = State::waiting;
}

FolderPortal::~FolderPortal() {
  if (state_ == State::waiting && bus_ && bus_->bus) {
    // The chooser goes away with the request.
    sd_bus_call_method_async(bus_->bus, nullptr, PORTAL, bus_->handle.c_str(),
                             "org.freedesktop.portal.Request", "Close", nullptr, nullptr, "");
  }
}

FolderPortal::State FolderPortal::poll() {
  if (state_ != State::waiting) return state_;
  int r = 0;
  while (state_ == State::waiting && (r = sd_bus_process(bus_->bus, nullptr)) > 0) {
  }
  if (r < 0 && state_ == State::waiting) {
    state_ = State::unavailable;
    problem_ = "связь с шиной D-Bus прервалась: " + errno_text(r);
  }
  return state_;
}

}  // namespace pelmora::platform
