// A message-only window (HWND_MESSAGE) whose messages go to a C++ callable:
// for services that report through window messages (the clipboard listener,
// the notification area). The thread's message loop (Tcl's notifier in the
// program) dispatches them, so the callable runs on the thread that made the
// window.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

namespace pelmora::platform {

class MessageWindow {
 public:
  // Returns true when it handled the message (the window then answers 0).
  using Handler = std::function<bool(UINT message, WPARAM wparam, LPARAM lparam)>;

  explicit MessageWindow(Handler handler) : handler_(std::move(handler)) {
    static const ATOM klass = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &MessageWindow::procedure;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"PelmoraMessageWindow";
      return RegisterClassExW(&wc);
    }();
    if (klass == 0) return;
    hwnd_ = CreateWindowExW(0, L"PelmoraMessageWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~MessageWindow() {
    if (hwnd_) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
  }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Null when the window could not be made.
  HWND hwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && self->handler_ && self->handler_(message, wparam, lparam)) return 0;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  Handler handler_;
  HWND hwnd_ = nullptr;
};

}  // namespace pelmora::platform
