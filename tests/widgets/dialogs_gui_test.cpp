// The modal dialogs under the real Tk, answered from timers while they wait:
// their parts, every way of answering, the event loop running on during the
// wait, placement over the parent, and messages shown as given.
#include "widgets/dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/gui_wait.h"
#include "support/hostile_texts.h"
#include "support/support.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {
namespace {

// Checks the placement arithmetic on plain numbers, then drives real dialogs through the
// DialogTest fixture. ask_yes_no and show_message block until their dialog is gone, so a test arms
// when_shown first and then makes the call. The callback inspects and closes the dialog from
// inside that wait, and the test checks the answer and the clean-up once the call has returned.
// Faults the interpreter reports meanwhile are collected and fail the test in TearDown.
TEST(CenteredPosition, CentresAtAThirdOfTheFreeHeight) {
  struct Case {
    const char* name;
    int parent_x, parent_y, parent_width, parent_height, width, height;
    int x, y;
  };
  // The offset is half the free width and a third of the free height: 100 + (800 - 400) / 2 = 300
  // and 50 + (600 - 300) / 3 = 150. Negative free space must round down, not towards zero: (300 -
  // 401) / 2 gives -51, so x is 49, and (200 - 303) / 3 gives -35, so y is 15. Results below 0
  // become 0, while nothing limits them on the right or below.
  const Case cases[] = {
      {"centred", 100, 50, 800, 600, 400, 300, 300, 150},
      {"odd_free_space_rounds_down", 100, 50, 801, 601, 400, 300, 300, 150},
      {"wider_than_parent", 100, 50, 300, 600, 401, 300, 49, 150},
      {"higher_than_parent", 100, 50, 800, 200, 400, 303, 300, 15},
      {"left_of_the_screen", 10, 50, 300, 600, 401, 300, 0, 150},
      {"above_the_screen", 100, 0, 800, 100, 400, 303, 300, 0},
      {"at_the_origin", 0, 0, 400, 300, 400, 300, 0, 0},
      {"not_limited_right_or_below", 1200, 700, 400, 300, 100, 60, 1350, 780},
  };
  for (const Case& c : cases) {
    auto [x, y] =
        centered_position(c.parent_x, c.parent_y, c.parent_width, c.parent_height, c.width, c.height);
    EXPECT_EQ(x, c.x) << c.name;
    EXPECT_EQ(y, c.y) << c.name;
  }
}

class DialogTest : public ::testing::Test {
 protected:
  // Must stay the first member: theme and root are built from it, and members are constructed in
  // the order of declaration.
  tk::Interp tk;
  Theme theme{tk};
  tk::Window root{tk, "."};
  std::vector<tk::Fault> faults;

  void SetUp() override {
    tk.set_fault_hook([this](const tk::Fault& f) { faults.push_back(f); });
    root.wm_geometry("700x400+50+40");
    // Lets Tk carry out the geometry request now, so that a test starts with the main window at
    // its size and place.
    tk.update();
  }
  void TearDown() override {
    for (const tk::Fault& f : faults) ADD_FAILURE() << f.kind << ": " << f.message << "\n" << f.trace;
  }

  // Once a dialog of `parent` is shown and waits for its answer (it holds
  // the grab), runs `act` on it from a timer (the wait runs the event loop). A dialog that never shows up, or
  // does not go after `act`, is destroyed after a while so that the test
  // ends, and the test fails.
  void when_shown(std::function<void(const tk::Window&)> act, const tk::Window* parent = nullptr) {
    // The handle is copied because the timers outlast this call and must not depend on the
    // caller's pointer.
    const tk::Window owner = parent ? *parent : root;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto poll = std::make_shared<std::function<void()>>();
    // Shared state kept from one poll to the next: empty until the dialog is first seen mapped,
    // then the start of the one-second wait below.
    auto shown_at = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    // The function holds itself weakly: the pending timer owns it, so it goes
    // when the polling ends.
    *poll = [this, owner, act, deadline, self = std::weak_ptr(poll), shown_at] {
      // A handle is only a path and may name a window that does not exist yet, hence the exists()
      // checks before anything is asked of it.
      tk::Window dialog(tk, owner.child_path("dialog1"));
      const auto now = std::chrono::steady_clock::now();
      if (dialog.exists() && dialog.mapped() && !*shown_at) *shown_at = now;
      // Waiting for the answer means holding the grab; under Wine a grab
      // can be refused now and then, and the dialog answers all the same
      // once it is fully shown (its placing ends with the opaque window).
      if (dialog.exists() && (tk.call("grab", "current").str() == dialog.path() ||
                              (*shown_at && now - **shown_at > std::chrono::seconds(1) &&
                               dialog.wm_attribute("-alpha").to_double() == 1.0))) {
        // Runs inside the dialog's own wait and may itself block on a second dialog. Returning
        // without a new timer ends the polling, so each when_shown serves one dialog, and a loop
        // has to arm it again in every round.
        act(dialog);
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no dialog was shown";
        return;
      }
      // The strong reference moves on to the next timer. Were it stored in the function itself,
      // the two would keep each other alive for good.
      if (auto next = self.lock()) tk.after(std::chrono::milliseconds(10), [next] { (*next)(); });
    };
    tk.after(std::chrono::milliseconds(10), [poll] { (*poll)(); });
    // Fires well after the 10-second polling deadline, so a dialog that never became ready is
    // reported as such first. Destroying the dialog is what releases the blocked call.
    tk.after(std::chrono::seconds(20), [this, owner] {
      tk::Window dialog(tk, owner.child_path("dialog1"));
      if (dialog.exists()) {
        ADD_FAILURE() << "the dialog stayed open";
        dialog.destroy();
      }
    });
  }
  // Tk answers with a flat list of option and value pairs, hence the steps of two. An option that
  // is absent gives "(none)", which makes a failed comparison readable.
  std::string pack_info(const tk::Window& w, const char* name) {
    std::vector<std::string> info = tk.call("pack", "info", w.path()).to_strings();
    for (std::size_t i = 0; i + 1 < info.size(); i += 2)
      if (info[i] == name) return info[i + 1];
    return "(none)";
  }
  // The path is appended as it is and so must begin with a dot: ".dialog1" and ".inner.buttons"
  // give ".dialog1.inner.buttons".
  static tk::Window part(const tk::Window& dialog, const std::string& path) {
    return tk::Window(dialog.interp(), dialog.path() + path);
  }
};

TEST_F(DialogTest, IsBuiltInTheDarkStyle) {
  when_shown([&](const tk::Window& d) {
    EXPECT_EQ(tk.call("winfo", "class", d.path()).str(), "Toplevel");
    EXPECT_EQ(d.cget("-background").str(), SURFACE);
    EXPECT_EQ(tk.call("wm", "title", d.path()).str(), "Pelmora");
    EXPECT_EQ(tk.call("wm", "transient", d.path()).str(), ".");
    EXPECT_EQ(tk.call("wm", "resizable", d.path()).to_strings(), (std::vector<std::string>{"0", "0"}));
    EXPECT_DOUBLE_EQ(d.wm_attribute("-alpha").to_double(), 1.0);

    tk::Window inner = part(d, ".inner");
    EXPECT_EQ(inner.cget("-style").str(), "Inner.TFrame");
    EXPECT_EQ(inner.cget("-padding").str(), std::to_string(theme.px(20)));
    tk::Window message = part(d, ".inner.message");
    EXPECT_EQ(message.cget("-style").str(), "Message.TLabel");
    EXPECT_EQ(message.cget("-text").str(), "Удалить задачу?\nФайл останется.");
    EXPECT_EQ(message.cget("-justify").str(), "left");
    EXPECT_EQ(message.cget("-wraplength").to_int(), theme.px(420));
    EXPECT_EQ(pack_info(message, "-anchor"), "w");
    EXPECT_EQ(pack_info(inner, "-fill"), "both");
    EXPECT_EQ(pack_info(inner, "-expand"), "1");

    tk::Window row = part(d, ".inner.buttons");
    // Tk lists the slaves in packing order. With both buttons packed to the left, this also fixes
    // which one stands first on the screen.
    EXPECT_EQ(tk.call("pack", "slaves", row.path()).to_strings(),
              (std::vector<std::string>{row.child_path("button1"), row.child_path("button2")}));
    EXPECT_EQ(row.cget("-style").str(), "Inner.TFrame");
    EXPECT_EQ(pack_info(row, "-anchor"), "e");
    // A pair pads the two sides separately: 18 scaled pixels above the row and none below it.
    // Building it as a Tk list gives the same string form as Tk's answer.
    EXPECT_EQ(pack_info(row, "-pady"), tk::Obj::list({theme.px(18), 0}).str());
    tk::Window yes(tk, row.child_path("button1")), no(tk, row.child_path("button2"));
    for (const tk::Window& b : {yes, no}) {
      EXPECT_EQ(pack_info(b, "-side"), "left");
      EXPECT_EQ(pack_info(b, "-padx"), tk::Obj::list({theme.px(8), 0}).str());
    }
    EXPECT_EQ(yes.cget("-text").str(), "Удалить");
    EXPECT_EQ(yes.cget("-style").str(), "Accent.TButton");
    EXPECT_EQ(no.cget("-text").str(), "Отмена");
    EXPECT_EQ(no.cget("-style").str(), "Panel.TButton");
    // The first button has the focus, and the dialog the grab.
    EXPECT_EQ(tk.call("focus", "-lastfor", d.path()).str(), yes.path());
    EXPECT_EQ(tk.call("grab", "current").str(), d.path());
    // Closes the dialog without choosing a button, so the call below has to return false.
    d.destroy();
  });
  EXPECT_FALSE(ask_yes_no(root, theme, "Pelmora", "Удалить задачу?\nФайл останется.", "Удалить", "Отмена"));
  EXPECT_FALSE(tk.window_exists(".dialog1"));
  EXPECT_EQ(tk.call("grab", "current").str(), "");
}

TEST_F(DialogTest, AnswersByTheWayItWasClosed) {
  struct Case {
    const char* name;
    std::function<void(const tk::Window&)> close;
    bool answer;
  };
  auto button = [](const tk::Window& d, int n) {
    return part(d, ".inner.buttons.button" + std::to_string(n));
  };
  // Tk sends key events to the window with the focus, so the target is given it by force, and the
  // update lets the change take effect before the key is generated.
  auto key = [this](const tk::Window& target, const char* keysym) {
    tk.call("focus", "-force", target.path());
    tk.update();
    target.event_generate("<KeyPress>", {{"-keysym", keysym}});
  };
  // Return answers yes even with the focus on the second button, so it does not simply press the
  // focused one. The close request is made by calling the command registered for WM_DELETE_WINDOW,
  // which needs no window manager.
  const Case cases[] = {
      {"yes_button", [&](const tk::Window& d) { button(d, 1).call("invoke"); }, true},
      {"no_button", [&](const tk::Window& d) { button(d, 2).call("invoke"); }, false},
      {"return", [&](const tk::Window& d) { key(button(d, 1), "Return"); }, true},
      {"return_with_focus_on_no", [&](const tk::Window& d) { key(button(d, 2), "Return"); }, true},
      {"escape", [&](const tk::Window& d) { key(button(d, 1), "Escape"); }, false},
      {"close_request",
       [&](const tk::Window& d) { tk.call(tk.call("wm", "protocol", d.path(), "WM_DELETE_WINDOW").str()); },
       false},
      {"destroyed", [&](const tk::Window& d) { d.destroy(); }, false},
  };
  for (const Case& c : cases) {
    // Wine hands the keyboard to a window of a program only when a window
    // manager activates it; the keys are tested with real input on X11.
    if (test::running_under_wine() && std::string_view(c.name).find("return") != std::string_view::npos)
      continue;
    if (test::running_under_wine() && std::string_view(c.name) == "escape") continue;
    when_shown(c.close);
    EXPECT_EQ(ask_yes_no(root, theme, "Pelmora", "Продолжить?", "Да", "Нет"), c.answer) << c.name;
    // The name must be free again before the next round, since when_shown looks for dialog1 only.
    EXPECT_FALSE(tk.window_exists(".dialog1")) << c.name;
  }
}

// The call gives no answer to compare: what is tested is that it returns and leaves no window
// behind. The first closing function also checks that there is just one button and how it looks.
TEST_F(DialogTest, ShowMessageReturnsHoweverItIsClosed) {
  auto ok = [](const tk::Window& d) { return part(d, ".inner.buttons.button1"); };
  const std::function<void(const tk::Window&)> closes[] = {
      [&](const tk::Window& d) {
        EXPECT_EQ(ok(d).cget("-text").str(), "Понятно");
        EXPECT_EQ(ok(d).cget("-style").str(), "Accent.TButton");
        EXPECT_EQ(tk.call("winfo", "children", part(d, ".inner.buttons").path()).to_strings().size(), 1u);
        ok(d).call("invoke");
      },
      [&](const tk::Window& d) {
        tk.call("focus", "-force", ok(d).path());
        ok(d).event_generate("<KeyPress>", {{"-keysym", "Escape"}});
      },
      [&](const tk::Window& d) {
        tk.call("focus", "-force", ok(d).path());
        ok(d).event_generate("<KeyPress>", {{"-keysym", "Return"}});
      },
      [&](const tk::Window& d) { tk.call(tk.call("wm", "protocol", d.path(), "WM_DELETE_WINDOW").str()); },
  };
  // The Wine check goes by position: entries 1 and 2 of the array are Escape and Return, so
  // reordering the array means changing it too.
  for (std::size_t i = 0; i < std::size(closes); ++i) {
    // Under Wine keys reach an unfocused program only now and then (see
    // AnswersByTheWayItWasClosed): Escape and Return are tested on X11.
    if (test::running_under_wine() && (i == 1 || i == 2)) continue;
    when_shown(closes[i]);
    show_message(root, theme, "Pelmora", "Загрузка завершена");
    EXPECT_FALSE(tk.window_exists(".dialog1"));
  }
}

TEST_F(DialogTest, EventLoopRunsOnWhileItWaits) {
  tk::Window label = root.create("ttk::label", "status", {{"-text", "0"}});
  label.pack();
  int ticks = 0, ticks_while_open = 0;
  // The function captures itself and the counters by reference. They stay valid because
  // show_message keeps this test's frame alive while the timers run.
  std::function<void()> tick = [&] {
    ++ticks;
    label.configure({{"-text", std::to_string(ticks)}});
    if (tk.window_exists(".dialog1")) ++ticks_while_open;
    // The fifth tick with the dialog open presses the button and sets no further timer, so the
    // counters and the label are final when the call returns.
    if (ticks_while_open == 5) {
      part(tk::Window(tk, ".dialog1"), ".inner.buttons.button1").call("invoke");
      return;
    }
    // Limits the ticking if no dialog ever appears.
    if (ticks < 1000) tk.after(std::chrono::milliseconds(20), tick);
  };
  tk.after(std::chrono::milliseconds(20), tick);
  show_message(root, theme, "Pelmora", "Идёт загрузка");
  EXPECT_EQ(ticks_while_open, 5);
  EXPECT_EQ(label.cget("-text").str(), std::to_string(ticks));
}

TEST_F(DialogTest, WrapsEachParagraphOfTheMessage) {
  const std::string paragraph =
      "Не удалось начать загрузку: программа yt-dlp не найдена ни в папке bin рядом с программой, ни на пути "
      "поиска.";
  // Measured while the dialog is open and kept out here, because the label no longer exists once
  // show_message returns.
  int width = 0, height = 0, one_line = 0;
  when_shown([&](const tk::Window& d) {
    tk::Window message = part(d, ".inner.message");
    width = message.reqwidth();
    height = message.reqheight();
    std::string font = tk.call("ttk::style", "lookup", "Message.TLabel", "-font").str();
    // The style may name no font of its own; the line height is then taken from the theme's body
    // font.
    if (font.empty()) font = theme.font_body;
    one_line = static_cast<int>(tk.call("font", "metrics", font, "-displayof", ".", "-linespace").to_int());
    d.destroy();
  });
  show_message(root, theme, "Pelmora", paragraph + "\n" + paragraph);
  EXPECT_LE(width, theme.px(420));
  // Each paragraph takes more than one line, and the two begin on lines of
  // their own.
  EXPECT_GE(height, 4 * one_line);
}

TEST_F(DialogTest, EndsWithItsParent) {
  tk::Window parent = root.create("toplevel", "parent");
  parent.wm_geometry("300x200+100+100");
  tk.update();
  // The dialog is a child of this window, so destroying the parent takes the dialog with it, and
  // the waiting call must come back with false. The parent is passed so that the polling looks
  // under its path.
  when_shown([&](const tk::Window&) { parent.destroy(); }, &parent);
  EXPECT_FALSE(ask_yes_no(parent, theme, "Pelmora", "?", "Да", "Нет"));
}

TEST_F(DialogTest, OpensOverAnotherDialog) {
  bool inner_answer = false;
  when_shown([&](const tk::Window& first) {
    // While .dialog1 is still open, the next dialog of the same parent gets the name .dialog2.
    tk::Window second(tk, ".dialog2");
    // Retries every 10 ms until the second dialog holds the grab. It refers to itself by
    // reference, which holds because the nested ask_yes_no below blocks in this same frame.
    std::function<void()> answer = [&, second] {
      if (second.exists() && tk.call("grab", "current").str() == second.path())
        part(second, ".inner.buttons.button1").call("invoke");
      else
        tk.after(std::chrono::milliseconds(10), answer);
    };
    tk.after(std::chrono::milliseconds(10), answer);
    inner_answer = ask_yes_no(root, theme, "Pelmora", "Точно?", "Да", "Нет");
    EXPECT_TRUE(first.exists());
    // Answers the first dialog with no after the second was answered with yes, so the two results
    // show that each call gets its own answer.
    part(first, ".inner.buttons.button2").call("invoke");
  });
  EXPECT_FALSE(ask_yes_no(root, theme, "Pelmora", "Выйти?", "Да", "Нет"));
  EXPECT_TRUE(inner_answer);
}

TEST_F(DialogTest, ShowCenteredPlacesTheWindowOverItsParent) {
  tk::Window window = root.create("toplevel", "window", {{"-width", 200}, {"-height", 90}});
  window.wm_withdraw();
  show_centered(window, root, theme, SURFACE);
  EXPECT_TRUE(window.mapped());
  EXPECT_DOUBLE_EQ(window.wm_attribute("-alpha").to_double(), 1.0);
  // With the parent's contents at 50, 40 and 700x400 in size, this gives x = 50 + 500 / 2 = 300
  // and y = 40 + 310 / 3 = 143, rounded down.
  auto [x, y] = centered_position(root.rootx(), root.rooty(), root.width(), root.height(), 200, 90);
  EXPECT_EQ(window.wm_geometry(), "200x90+" + std::to_string(x) + "+" + std::to_string(y));

  // Larger than its parent and near the screen's corner: never off to the
  // left or the top.
  tk::Window big = root.create("toplevel", "big", {{"-width", 900}, {"-height", 700}});
  big.wm_withdraw();
  show_centered(big, root, theme, SURFACE);
  // Centring alone would give 50 - 100 = -50 and 40 - 100 = -60; both are raised to 0.
  EXPECT_EQ(big.wm_geometry(), "900x700+0+0");
}

TEST_F(DialogTest, ShowsHostileTextsLiterally) {
  if (test::running_under_wine())
    GTEST_SKIP() << "under Wine a dialog titled with some of these texts is never mapped without a window "
                    "manager; the texts are checked on X11";
  test::TempDir dir;
  const std::string marker = (dir / "ran").string();
  for (const auto& [case_name, raw] : test::kHostileTexts) {
    std::string text = raw;
    // Puts the path of a file in a fresh temporary directory into the text, so that a text run as
    // a command could leave a trace there.
    if (auto at = text.find("MARKER"); at != std::string::npos) text.replace(at, 6, marker);
    const std::string name = case_name;
    when_shown([&](const tk::Window& d) {
      EXPECT_EQ(part(d, ".inner.message").cget("-text").str(), text) << name;
      EXPECT_EQ(tk.call("wm", "title", d.path()).str(), text) << name;
      EXPECT_EQ(part(d, ".inner.buttons.button1").cget("-text").str(), text) << name;
      EXPECT_EQ(part(d, ".inner.buttons.button2").cget("-text").str(), "Нет") << name;
      part(d, ".inner.buttons.button1").call("invoke");
    });
    // The same text serves as title, message and first button, and each must come back from Tk
    // unchanged.
    EXPECT_TRUE(ask_yes_no(root, theme, text, text, text, "Нет")) << name;
  }
  // Lets pending events run before looking for traces. Neither the file nor the variable may
  // exist, as either would mean that a text was evaluated instead of shown.
  test::settle(tk);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(tk.var_exists("::pwned"));
}

}  // namespace
}  // namespace pelmora
