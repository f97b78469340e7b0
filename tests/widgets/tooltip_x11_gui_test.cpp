// The tooltip with real pointer input on a private display: the delay, what
// hides and cancels the hint, what it shows, where it opens, and its life
// next to its widget's.
#include "widgets/tooltip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/desktop_suite.h"
#include "support/gui_wait.h"
#include "support/hostile_texts.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(TooltipX, CentresUnderTheWidgetAndStaysOnTheScreen) {
  struct Case {
    const char* name;
    int widget_x, widget_width, hint_width, vroot_x, screen_width;
    int expected;
  };
  // The hint is centred, then kept on the screen. For "right_edge_meets_screen_edge", 1250 + 15 -
  // 100 = 1165 would run past the edge, so 1280 - 200 = 1080 is used. "left_edge_starts_at_zero"
  // gives 15 - 100 = -85, raised to 0. If the hint is wider than the screen, the left limit wins.
  // With the odd widths both halves round down: 500 + 50 - 30 = 520. With the offset of 100 the
  // centred 1165 stands, although it lies beyond 1080.
  const Case cases[] = {
      {"centred", 500, 100, 60, 0, 1280, 520},
      {"odd_widths_round_down", 500, 101, 61, 0, 1280, 520},
      {"right_edge_meets_screen_edge", 1250, 30, 200, 0, 1280, 1080},
      {"left_edge_starts_at_zero", 0, 30, 200, 0, 1280, 0},
      {"wider_than_screen", 600, 30, 2000, 0, 1280, 0},
      {"virtual_root_offset", 1250, 30, 200, 100, 1280, 1165},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tooltip_x(c.widget_x, c.widget_width, c.hint_width, c.vroot_x, c.screen_width), c.expected)
        << c.name;
}

class TooltipTest : public test::DesktopSuite</*window_manager=*/false> {
 protected:
  tk::Window root{tk, "."};
  std::vector<tk::Fault> faults;
  int enters = 0;
  steady_clock::time_point last_enter;

  void SetUp() override {
    // Errors raised in callbacks don't reach the test body as exceptions. They are gathered here,
    // and TearDown turns each one into a test failure.
    tk.set_fault_hook([this](const tk::Fault& f) { faults.push_back(f); });
    root.wm_geometry("1280x300+0+0");
    leave();
  }
  void TearDown() override {
    // The widgets go while the hook is still set, so errors from their destruction are caught too.
    // The hook captures this fixture and has to be removed before the fixture ends.
    for (const std::string& child : tk.call("winfo", "children", ".").to_strings()) tk.call("destroy", child);
    test::settle(tk);
    tk.set_fault_hook(nullptr);
    for (const tk::Fault& f : faults) ADD_FAILURE() << f.kind << ": " << f.message;
  }

  tk::Window button(std::string_view name, int x = 600, int y = 100) {
    tk::Window b = root.create("ttk::button", name, {{"-text", "Кнопка"}});
    // Placing at fixed coordinates lets the tests work out where the hint belongs. The position on
    // the screen can be relied on only once the button is mapped, hence the wait.
    tk.call("place", b.path(), "-x", x, "-y", y);
    EXPECT_TRUE(test::wait_until(tk, [&] { return b.mapped(); }));
    test::settle(tk);
    return b;
  }
  // Counts the pointer's entries into `w`; bound after the tooltip's own
  // binding, so it runs after it.
  void watch(const tk::Window& w) {
    // The final true adds this handler to those already bound. As it runs after the tooltip's,
    // last_enter is slightly later than the start of the delay, and a time measured from it can
    // fall a little short of the full delay.
    w.bind(
        "<Enter>",
        [this] {
          ++enters;
          last_enter = steady_clock::now();
        },
        true);
  }
  // Needs watch() on the widget first, or the count never rises. The pointer also has to be
  // outside the widget beforehand, because moving within it produces no new <Enter>; call leave()
  // between two entries. A failed ASSERT here ends this helper, not the test that called it.
  void enter(const tk::Window& w) {
    int before = enters;
    test::xdotool(
        {"mousemove", std::to_string(w.rootx() + w.width() / 2), std::to_string(w.rooty() + w.height() / 2)});
    ASSERT_TRUE(test::wait_until(tk, [&] { return enters > before; })) << "no <Enter>";
  }
  void leave() {
    // y = 700 is below the main window, which is 300 pixels high and starts at the top of the
    // screen.
    test::xdotool({"mousemove", "640", "700"});
    test::settle(tk);
  }

  // Makes a handle for the path without creating a window, so it may name a hint that isn't there;
  // shown() asks whether it exists. The hint is a child of its widget, so Tk destroys it along
  // with the widget.
  static tk::Window hint(const tk::Window& w) { return tk::Window(w.interp(), w.child_path("tooltip")); }
  bool shown(const tk::Window& w) { return hint(w).exists(); }
  bool wait_shown(const tk::Window& w) {
    return test::wait_until(tk, [&] { return shown(w); });
  }
  // Runs the event loop for well over the delay and tells whether a hint came.
  bool ever_shown(const tk::Window& w) {
    // Returns as soon as a hint appears, so a false answer costs the full 1200 ms.
    return test::wait_until(
        tk, [&] { return shown(w); }, milliseconds(1200));
  }
  std::string hint_text(const tk::Window& w) {
    return tk.call(tk::Window(tk, hint(w).child_path("text")).path(), "cget", "-text").str();
  }
};

TEST_F(TooltipTest, OpensAfterTheDelayAsATopmostBorderlessHint) {
  tk::Window b = button("b");
  Tooltip tip(b, "Открыть папку", theme);
  watch(b);
  enter(b);
  const auto entered = last_enter;
  EXPECT_FALSE(shown(b));
  ASSERT_TRUE(wait_shown(b));
  EXPECT_GE(steady_clock::now() - entered, milliseconds(440));

  tk::Window h = hint(b);
  EXPECT_EQ(tk.call("winfo", "class", h.path()).str(), "Toplevel");
  EXPECT_TRUE(tk.call("wm", "overrideredirect", h.path()).to_bool());
  EXPECT_EQ(h.cget("-background").str(), BORDER_STRONG);
  tk::Window label(tk, h.child_path("text"));
  // Mapping and the topmost attribute may take effect only after further events, so they are
  // waited for rather than read once.
  EXPECT_TRUE(test::wait_until(tk, [&] { return h.mapped() && h.wm_attribute("-topmost").to_bool(); }));
  EXPECT_EQ(tk.call("winfo", "class", label.path()).str(), "Label");
  EXPECT_EQ(hint_text(b), "Открыть папку");
  EXPECT_EQ(label.cget("-background").str(), SURFACE_3);
  EXPECT_EQ(label.cget("-foreground").str(), TEXT);
  EXPECT_EQ(label.cget("-font").str(), theme.font_small);
  EXPECT_EQ(label.cget("-wraplength").to_int(), theme.px(320));
  EXPECT_EQ(label.cget("-justify").str(), "left");

  // Each half is rounded down by itself, as in the odd widths case of tooltip_x. The requested
  // width is used, which is known before the window has been laid out.
  const int x = b.rootx() + b.width() / 2 - h.reqwidth() / 2;
  const int y = b.rooty() + b.height() + theme.px(6);
  EXPECT_TRUE(test::wait_until(tk, [&] { return h.mapped() && h.rootx() == x && h.rooty() == y; }))
      << h.rootx() << "," << h.rooty() << " instead of " << x << "," << y;
  // A one-pixel frame of the window's colour around the label.
  EXPECT_EQ(label.rootx() - h.rootx(), 1);
  EXPECT_EQ(label.rooty() - h.rooty(), 1);

  leave();
  EXPECT_FALSE(shown(b));
}

TEST_F(TooltipTest, ButtonPressDuringTheDelayCancelsIt) {
  tk::Window b = button("b");
  Tooltip tip(b, "hint", theme);
  watch(b);
  enter(b);
  // The pointer stays on the button after the click, so it is the press and not a <Leave> that has
  // to stop the timer. Resting there afterwards mustn't start it again either.
  test::xdotool({"click", "1"});
  EXPECT_FALSE(ever_shown(b));
}

TEST_F(TooltipTest, ButtonPressHidesAnOpenHint) {
  tk::Window b = button("b");
  Tooltip tip(b, "hint", theme);
  watch(b);
  enter(b);
  ASSERT_TRUE(wait_shown(b));
  test::xdotool({"click", "3"});
  EXPECT_TRUE(test::wait_until(tk, [&] { return !shown(b); }));
}

TEST_F(TooltipTest, LeavingCancelsAndReenteringRestartsTheFullDelay) {
  tk::Window b = button("b");
  Tooltip tip(b, "hint", theme);
  watch(b);
  enter(b);
  const auto first = last_enter;
  // Keeps the event loop running until 300 ms of the delay have passed. The result isn't needed,
  // because the time limit merely bounds the wait and the next line checks that the hint is still
  // closed.
  test::wait_until(
      tk, [&] { return steady_clock::now() - first >= milliseconds(300); }, milliseconds(1000));
  ASSERT_FALSE(shown(b));
  leave();
  EXPECT_FALSE(ever_shown(b));

  enter(b);
  const auto second = last_enter;
  ASSERT_TRUE(wait_shown(b));
  // A timer that resumed where the first visit stopped would open the hint well before this bound.
  EXPECT_GE(steady_clock::now() - second, milliseconds(440));
}

TEST_F(TooltipTest, EmptyTextNeverOpens) {
  tk::Window b = button("b");
  Tooltip tip(b, "", theme);
  watch(b);
  enter(b);
  EXPECT_FALSE(ever_shown(b));
}

TEST_F(TooltipTest, NewTextShowsTheNextTimeOnly) {
  tk::Window b = button("b");
  Tooltip tip(b, "Пауза", theme);
  watch(b);
  enter(b);
  ASSERT_TRUE(wait_shown(b));
  // The text is read when a hint opens. Settling gives an open hint the chance to change, and it
  // has to keep the old words until it is closed and opened again.
  tip.text = "Продолжить";
  test::settle(tk);
  EXPECT_EQ(hint_text(b), "Пауза");
  leave();
  enter(b);
  ASSERT_TRUE(wait_shown(b));
  EXPECT_EQ(hint_text(b), "Продолжить");
}

TEST_F(TooltipTest, EnteringAgainWhileShownKeepsTheHint) {
  tk::Window b = button("b");
  Tooltip tip(b, "hint", theme);
  watch(b);
  enter(b);
  ASSERT_TRUE(wait_shown(b));
  tk::Window h = hint(b);
  // A generated event repeats <Enter> without the pointer having left. The 800 ms wait below
  // outlasts the delay, so a second timer started by it would have fired by then.
  b.event_generate("<Enter>");
  EXPECT_TRUE(shown(b));
  EXPECT_FALSE(test::wait_until(
      tk, [&] { return !shown(b); }, milliseconds(800)));
}

TEST_F(TooltipTest, StaysOnTheScreenNearItsEdges) {
  struct Case {
    const char* name;
    bool at_right;  // else at the left edge
  };
  const std::string long_text = "Подсказка с довольно длинным текстом, которая шире кнопки";
  for (const Case& c : {Case{"right_edge", true}, Case{"left_edge", false}}) {
    tk::Window b = button(c.name, 0, 100);
    if (c.at_right) {
      // The requested width is known only once the button exists, so it is created at the left and
      // then moved until its right side touches x = 1280.
      tk.call("place", b.path(), "-x", 1280 - b.reqwidth(), "-y", 100);
      test::settle(tk);
    }
    Tooltip tip(b, long_text, theme);
    watch(b);
    enter(b);
    ASSERT_TRUE(wait_shown(b)) << c.name;
    tk::Window h = hint(b);
    // Without this the test would prove nothing: a hint no wider than its button would fit on the
    // screen when centred and need no shift.
    ASSERT_GT(h.reqwidth(), b.width());
    const int x = c.at_right ? 1280 - h.reqwidth() : 0;
    EXPECT_TRUE(test::wait_until(tk, [&] { return h.mapped() && h.rootx() == x; }))
        << c.name << ": " << h.rootx() << " instead of " << x;
    leave();
    b.destroy();
  }
}

TEST_F(TooltipTest, AddsToTheWidgetsBindings) {
  tk::Window b = button("b");
  int own_enters = 0, own_leaves = 0;
  // Bound before the tooltip is made, so its constructor has to add to these handlers. The counts
  // of exactly one below rule out both a replaced and a doubled handler.
  b.bind("<Enter>", [&] { ++own_enters; });
  b.bind("<Leave>", [&] { ++own_leaves; });
  Tooltip tip(b, "hint", theme);
  watch(b);
  enter(b);
  ASSERT_TRUE(wait_shown(b));
  leave();
  EXPECT_EQ(own_enters, 1);
  EXPECT_EQ(own_leaves, 1);
  EXPECT_FALSE(shown(b));
}

TEST_F(TooltipTest, DestroyingTheWidgetWhilePendingOrShownEndsTheHint) {
  for (bool while_shown : {false, true}) {
    tk::Window b = button("b");
    Tooltip tip(b, "hint", theme);
    watch(b);
    enter(b);
    if (while_shown) {
      ASSERT_TRUE(wait_shown(b));
    }
    b.destroy();
    // The path is still usable as a name after the widget is gone. In the pending pass there was
    // no hint to destroy, and the wait below covers the timer instead, lasting longer than the
    // delay.
    EXPECT_FALSE(tk.window_exists(b.child_path("tooltip")));
    // The hint's timer went with it: nothing opens and nothing fails.
    EXPECT_FALSE(test::wait_until(
        tk, [&] { return !faults.empty(); }, milliseconds(800)));
    leave();
  }
}

TEST_F(TooltipTest, GoingBeforeItsWidgetLeavesTheWidgetWorking) {
  tk::Window b = button("b");
  {
    // The tooltip ends while its delay is still running, so its destructor has to stop the timer.
    // The later enter() succeeds only if the counting handler still works, which shows that the
    // widget kept its other bindings.
    Tooltip tip(b, "hint", theme);
    watch(b);
    enter(b);
  }
  EXPECT_FALSE(ever_shown(b));
  leave();
  enter(b);
  EXPECT_FALSE(ever_shown(b));
}

TEST_F(TooltipTest, AttachedTooltipLivesAsLongAsItsWidget) {
  tk::Window b = button("b");
  Tooltip& tip = Tooltip::attach(b, "hint", theme);
  watch(b);
  enter(b);
  ASSERT_TRUE(wait_shown(b));
  // The reference is valid only while the widget lives, so the text is read before b.destroy(). A
  // failure during that destruction is reported by TearDown.
  EXPECT_EQ(tip.text, "hint");
  leave();
  b.destroy();
  test::settle(tk);
}

TEST_F(TooltipTest, ShowsHostileTextsLiterally) {
  tk::Window b = button("b");
  Tooltip tip(b, "", theme);
  watch(b);
  for (const auto& [name, text] : test::kHostileTexts) {
    // An empty text never opens a hint, so wait_shown() would fail on it.
    if (text.empty()) continue;
    tip.text = text;
    enter(b);
    ASSERT_TRUE(wait_shown(b)) << name;
    EXPECT_EQ(hint_text(b), text) << name;
    leave();
  }
  // The variable would exist if showing one of the texts had run a script that sets it.
  EXPECT_FALSE(tk.var_exists("::pwned"));
}

}  // namespace
}  // namespace pelmora
