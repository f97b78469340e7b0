// The notice of a finished batch under Windows: an icon of the program's own
// in the notification area with a balloon, looked at from outside through
// the windows that the notification area shows, and clicked with real input.
//
// What Wine's notification area is: with no tray of the X desktop (none
// under Xvfb), Wine's X11 driver shows a window "Wine System Tray" of its own
// with one child window per icon; a balloon is a top-level tooltip window
// (TTS_BALLOON) owned by that tray, shown about 2 s after the icon and for
// 10 s. A click on the icon reaches the program as on Windows. Wine never
// tells the program about the balloon itself (no NIN_BALLOONUSERCLICK,
// NIN_BALLOONTIMEOUT or NIN_BALLOONHIDE; a click on the balloon does
// nothing), so those messages are sent here the way the shell sends them.
#include <windows.h>
//
#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/notifications.h"
#include "support/support.h"

namespace pelmora::platform {
namespace {

using namespace std::chrono_literals;

const wchar_t* const WINE_TRAY_CLASS = L"__winex11_standalone_tray";
const wchar_t* const WINE_TRAY_ICON_CLASS = L"__winex11_tray_icon";

// Runs this thread's message loop, which delivers the notifier's messages,
// until `done` holds or `limit` has passed; returns done().
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (done()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min(left, 100ms).count()),
                              QS_ALLINPUT);
  }
}

// The visible top-level windows of class `window_class`, of any process.
std::vector<HWND> visible_top_level(const wchar_t* window_class) {
  struct Search {
    const wchar_t* window_class;
    std::vector<HWND> found;
  } search{window_class, {}};
  EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t name[256] = {};
        GetClassNameW(w, name, 256);
        if (IsWindowVisible(w) && std::wstring_view(name) == s->window_class) s->found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// What Wine's notification area shows now.
struct TrayView {
  HWND tray = nullptr;         // the visible "Wine System Tray"
  std::vector<HWND> icons;     // its icons
  std::vector<HWND> balloons;  // visible balloons owned by it
};

TrayView look_at_tray() {
  TrayView view;
  for (HWND w : visible_top_level(WINE_TRAY_CLASS)) {
    wchar_t title[64] = {};
    GetWindowTextW(w, title, 64);
    if (std::wstring_view(title) == L"Wine System Tray") view.tray = w;
  }
  if (!view.tray) return view;
  for (HWND icon = FindWindowExW(view.tray, nullptr, WINE_TRAY_ICON_CLASS, nullptr); icon;
       icon = FindWindowExW(view.tray, icon, WINE_TRAY_ICON_CLASS, nullptr))
    view.icons.push_back(icon);
  for (HWND w : visible_top_level(TOOLTIPS_CLASSW))
    if (GetWindow(w, GW_OWNER) == view.tray && (GetWindowLongW(w, GWL_STYLE) & TTS_BALLOON))
      view.balloons.push_back(w);
  return view;
}

POINT centre(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Real input through the system's input queue: the pointer moves to `at`,
// with a left click there when `click`.
void mouse(POINT at, bool click) {
  ASSERT_TRUE(SetCursorPos(at.x, at.y));
  std::vector<INPUT> input;
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dwFlags = MOUSEEVENTF_MOVE;  // no distance: the pointer stays, the icon hears of it
  input.push_back(move);
  if (click) {
    INPUT down = move, up = move;
    down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    input.push_back(down);
    input.push_back(up);
  }
  ASSERT_EQ(SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT)), input.size());
}

// The icon's messages as the notifier's window gets them, each recorded once
// its window procedure has returned: the notification area's own words
// about the icon, which the notifier's callbacks only summarise.
class IconMessages {
 public:
  struct Message {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  };

  IconMessages() {
    current_ = this;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, &IconMessages::hook, nullptr, GetCurrentThreadId());
  }
  ~IconMessages() {
    UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  IconMessages(const IconMessages&) = delete;
  IconMessages& operator=(const IconMessages&) = delete;

  bool hooked() const { return hook_ != nullptr; }
  // The last message whose event (NOTIFYICON_VERSION_4: the low word of
  // lParam) is `event`, or nullptr.
  const Message* last(UINT event) const {
    for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
      if (LOWORD(it->lparam) == event) return &*it;
    return nullptr;
  }
  std::size_t count(UINT event) const {
    std::size_t n = 0;
    for (const Message& m : seen_) n += LOWORD(m.lparam) == event;
    return n;
  }

 private:
  static LRESULT CALLBACK hook(int code, WPARAM wparam, LPARAM lparam) {
    const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
    if (code == HC_ACTION && current_ && m->message >= WM_APP && m->message <= 0xBFFF) {
      wchar_t name[64] = {};
      GetClassNameW(m->hwnd, name, 64);
      if (std::wstring_view(name) == L"PelmoraMessageWindow")
        current_->seen_.push_back({m->hwnd, m->message, m->wParam, m->lParam});
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static inline IconMessages* current_ = nullptr;
  HHOOK hook_ = nullptr;
  std::vector<Message> seen_;
};

struct Recorder {
  int activated = 0;
  std::vector<std::string> failures;
  Notifier::Callbacks callbacks() {
    return {[this] { ++activated; }, [this](const std::string& why) { failures.push_back(why); }};
  }
};

class NotifierWin32 : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::running_under_wine())
      GTEST_SKIP() << "looks at Wine's notification area, whose windows Windows does not have";
    // Left from an earlier test of this program: its icon must be gone.
    ASSERT_TRUE(pump_until([] { return look_at_tray().icons.empty(); })) << "an icon is left in the tray";
  }

  // Shows the batch's notice and waits for its icon in the notification area.
  HWND show(Notifier& notifier) {
    notifier.show("Загрузки завершены", "Готово: 3 · с ошибками: 1");
    HWND icon = nullptr;
    pump_until([&] {
      const TrayView view = look_at_tray();
      icon = view.icons.size() == 1 ? view.icons.front() : nullptr;
      return icon != nullptr;
    });
    return icon;
  }
};

TEST_F(NotifierWin32, TheNoticeIsAnIconWithABalloonUntilTheNotifierGoes) {
  Recorder record;
  auto notifier = std::make_unique<Notifier>("Pelmora", "", record.callbacks());
  ASSERT_TRUE(show(*notifier));
  EXPECT_TRUE(record.failures.empty()) << record.failures.front();
  ASSERT_TRUE(pump_until([] { return look_at_tray().balloons.size() == 1; })) << "no balloon came";
  // The balloon points at the icon: its top edge is near the icon's centre.
  const TrayView view = look_at_tray();
  RECT balloon{};
  GetWindowRect(view.balloons.front(), &balloon);
  EXPECT_LT(std::abs(balloon.top - centre(view.icons.front()).y), 40) << balloon.top;
  EXPECT_GT(balloon.right - balloon.left, 100);

  notifier.reset();
  EXPECT_TRUE(pump_until([] {
    const TrayView v = look_at_tray();
    return v.icons.empty() && v.balloons.empty();
  })) << "the icon stayed after the notifier went";
  EXPECT_EQ(record.activated, 0);
}

// A later notice replaces the icon of the one before instead of adding one.
TEST_F(NotifierWin32, ANewNoticeReplacesTheIcon) {
  Recorder record;
  Notifier notifier("Pelmora", "", record.callbacks());
  HWND first = show(notifier);
  ASSERT_TRUE(first);
  notifier.show("Загрузки завершены", "Готово: 1");
  EXPECT_TRUE(pump_until([&] {
    const TrayView v = look_at_tray();
    return !IsWindow(first) && v.icons.size() == 1;
  })) << look_at_tray().icons.size()
      << " icons";
  EXPECT_TRUE(record.failures.empty());
}

// A left click on the icon brings the window back once: the click's
// WM_LBUTTONUP and the NIN_SELECT that follows it are one request.
TEST_F(NotifierWin32, AClickOnTheIconActivatesOnce) {
  Recorder record;
  Notifier notifier("Pelmora", "", record.callbacks());
  IconMessages messages;
  ASSERT_TRUE(messages.hooked());
  HWND icon = show(notifier);
  ASSERT_TRUE(icon);
  mouse(centre(icon), true);
  // NIN_SELECT is the last word of the shell about a click.
  ASSERT_TRUE(pump_until([&] { return messages.last(NIN_SELECT) != nullptr; })) << "the click did not arrive";
  EXPECT_EQ(messages.count(WM_LBUTTONUP), 1u);
  EXPECT_EQ(record.activated, 1);
  // The icon stays: only its balloon's end or a click on the balloon
  // removes it.
  EXPECT_EQ(look_at_tray().icons.size(), 1u);
}

// What the notifier does when the shell reports the balloon's end, sent as
// the shell sends it: from another thread, to the icon's window, with the
// icon's own message, the pointer's place in wParam and the event and icon
// in lParam (NOTIFYICON_VERSION_4). These three Wine never sends itself.
TEST_F(NotifierWin32, TheBalloonsEndRemovesTheIcon) {
  struct Case {
    UINT event;
    int activated;
  };
  for (const Case c :
       {Case{NIN_BALLOONUSERCLICK, 1}, Case{NIN_BALLOONTIMEOUT, 0}, Case{NIN_BALLOONHIDE, 0}}) {
    SCOPED_TRACE(c.event);
    Recorder record;
    Notifier notifier("Pelmora", "", record.callbacks());
    IconMessages messages;
    ASSERT_TRUE(messages.hooked());
    HWND icon = show(notifier);
    ASSERT_TRUE(icon);
    // The pointer over the icon: the shell's real message shows which
    // message, window and icon number the notifier asked for.
    mouse(centre(icon), false);
    ASSERT_TRUE(pump_until([&] { return messages.last(WM_MOUSEMOVE) != nullptr; }));
    const IconMessages::Message real = *messages.last(WM_MOUSEMOVE);
    std::thread shell([&] {
      SendNotifyMessageW(real.window, real.message, real.wparam, MAKELPARAM(c.event, HIWORD(real.lparam)));
    });
    shell.join();
    ASSERT_TRUE(pump_until([&] { return messages.last(c.event) != nullptr; }));
    EXPECT_EQ(record.activated, c.activated);
    EXPECT_TRUE(pump_until([] { return look_at_tray().icons.empty(); })) << "the icon stayed";
    EXPECT_TRUE(record.failures.empty());
  }
}

}  // namespace
}  // namespace pelmora::platform
