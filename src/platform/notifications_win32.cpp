#include <windows.h>
//
#include <shellapi.h>

#include <cwchar>
#include <memory>
#include <string>

#include "platform/message_window_win32.h"
#include "platform/notifications.h"
#include "platform/wide_win32.h"

namespace pelmora::platform {

namespace {

// The icon's messages; with NOTIFYICON_VERSION_4 the event is in the low
// word of lParam.
constexpr UINT ICON_MESSAGE = WM_APP + 26;
constexpr UINT ICON_ID = 1;

// Copies `text` into a fixed field of NOTIFYICONDATAW, cut to fit.
template <std::size_t N>
void copy_field(wchar_t (&field)[N], const std::string& text) {
  const std::wstring wide = widen(text);
  wcsncpy(field, wide.c_str(), N - 1);
  field[N - 1] = L'\0';
}

}  // namespace

struct Notifier::State {
  std::string app_name;
  Callbacks callbacks;
  std::unique_ptr<MessageWindow> window;
  bool icon_added = false;
  // Whether the shell took NOTIFYICON_VERSION_4 for the icon.
  bool version_4 = false;

  ~State() { remove_icon(); }

  NOTIFYICONDATAW data() const {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = window->hwnd();
    d.uID = ICON_ID;
    return d;
  }

  void remove_icon() {
    if (!icon_added) return;
    NOTIFYICONDATAW d = data();
    Shell_NotifyIconW(NIM_DELETE, &d);
    icon_added = false;
  }

  bool on_message(UINT message, LPARAM lparam) {
    if (message != ICON_MESSAGE) return false;
    switch (LOWORD(lparam)) {
      case NIN_BALLOONUSERCLICK:
        remove_icon();
        if (callbacks.activated) callbacks.activated();
        break;
      case NIN_BALLOONTIMEOUT:
      case NIN_BALLOONHIDE:
        // The notice is gone: so is its icon.
        remove_icon();
        break;
      case WM_LBUTTONUP:
        // From version 4 on, a click ends in NIN_SELECT after this: the
        // window comes back once.
        if (!version_4 && callbacks.activated) callbacks.activated();
        break;
      case NIN_SELECT:
      case NIN_KEYSELECT:
        if (callbacks.activated) callbacks.activated();
        break;
      default:
        break;
    }
    return true;
  }
};

Notifier::Notifier(std::string app_name, std::string, Callbacks callbacks)
    : state_(std::make_unique<State>()) {
  state_->app_name = std::move(app_name);
  state_->callbacks = std::move(callbacks);
}

Notifier::~Notifier() = default;

void Notifier::show(const std::string& summary, const std::string& body) {
  State& s = *state_;
  if (!s.window) {
    State* self = &s;
    s.window = std::make_unique<MessageWindow>(
        [self](UINT message, WPARAM, LPARAM lparam) { return self->on_message(message, lparam); });
  }
  if (!s.window->hwnd()) {
    const DWORD error = GetLastError();
    s.window.reset();
    if (s.callbacks.failed) s.callbacks.failed("окно уведомлений не создано: " + system_message(error));
    return;
  }
  // One notice at a time: a new one replaces the icon of the last.
  s.remove_icon();
  NOTIFYICONDATAW d = s.data();
  d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
  d.uCallbackMessage = ICON_MESSAGE;
  d.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  if (!d.hIcon) d.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  copy_field(d.szTip, s.app_name);
  copy_field(d.szInfoTitle, summary);
  copy_field(d.szInfo, body);
  d.dwInfoFlags = NIIF_INFO;
  if (!Shell_NotifyIconW(NIM_ADD, &d)) {
    if (s.callbacks.failed) s.callbacks.failed("область уведомлений Windows недоступна");
    return;
  }
  s.icon_added = true;
  d.uVersion = NOTIFYICON_VERSION_4;
  s.version_4 = Shell_NotifyIconW(NIM_SETVERSION, &d) != FALSE;
}

int Notifier::wait_fd() const { return -1; }

void Notifier::process() {}

}  // namespace pelmora::platform
