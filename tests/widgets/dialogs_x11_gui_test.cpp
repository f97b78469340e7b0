// The modal dialogs with real input under a window manager (openbox) on a
// private display: keys, clicks and the close button answer them; they stay
// transient for their parent; their grab keeps clicks from the main window.
//
// A dialog's call waits in the event loop, so the input is sent from a
// helper thread that only runs xdotool and wmctrl, once a timer on the UI
// thread has seen the dialog shown and focused and worked out where to
// click.
#include "widgets/dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop.h"
#include "support/desktop_suite.h"
#include "support/gui_wait.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {
namespace {

// One step of input: xdotool or wmctrl with its arguments.
struct Step {
  bool wmctrl = false;
  std::vector<std::string> args;
};
using Plan = std::vector<Step>;

Step key(const std::string& keysym) { return {false, {"key", keysym}}; }
Step click_at(int x, int y) {
  return {false, {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}};
}
Step close_window(const std::string& title) { return {true, {"-c", title}}; }
Step activate_window(const std::string& title) { return {true, {"-a", title}}; }

class DialogInput : public test::DesktopSuite</*window_manager=*/true> {
 protected:
  tk::Window root{tk, "."};
  tk::Window hit{tk, ".hit"};
  int hits = 0;
  std::optional<std::thread> typist;

  void SetUp() override {
    root.wm_title("Главное окно");
    root.wm_geometry("700x400+60+60");
    hit = root.create("ttk::button", "hit", {{"-text", "Нажми"}}, [this] { ++hits; });
    hit.pack({{"-side", "bottom"}, {"-pady", 10}});
    ASSERT_TRUE(test::wait_until(tk, [&] { return hit.mapped(); }));
    test::settle(tk);
  }
  void TearDown() override {
    if (typist) typist->join();
    typist.reset();
    hit.destroy();
    test::settle(tk);
  }

  // Once the dialog waits for its answer, focused, has `plan(dialog)` sent
  // from the helper thread. A dialog that is still open long after is
  // destroyed, so that the test ends, and the test fails.
  void when_shown(std::function<Plan(const tk::Window&)> plan) {
    auto poll = std::make_shared<std::function<void()>>();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The pending timer owns the function, which holds itself weakly.
    *poll = [this, plan, self = std::weak_ptr(poll), deadline] {
      tk::Window dialog(tk, ".dialog1");
      const bool ready = dialog.exists() && tk.call("grab", "current").str() == dialog.path() &&
                         tk.call("focus").str().starts_with(dialog.path() + ".");
      if (!ready) {
        if (std::chrono::steady_clock::now() >= deadline)
          ADD_FAILURE() << "the dialog was not shown with the focus";
        else if (auto next = self.lock())
          tk.after(std::chrono::milliseconds(20), [next] { (*next)(); });
        return;
      }
      typist.emplace([steps = plan(dialog)] {
        for (const Step& s : steps) {
          if (s.wmctrl)
            test::wmctrl(s.args);
          else
            test::xdotool(s.args);
        }
      });
    };
    tk.after(std::chrono::milliseconds(20), [poll] { (*poll)(); });
    tk.after(std::chrono::seconds(30), [this] {
      tk::Window dialog(tk, ".dialog1");
      if (dialog.exists()) {
        ADD_FAILURE() << "the dialog stayed open";
        dialog.destroy();
      }
    });
  }
  void join() {
    if (typist) typist->join();
    typist.reset();
  }
  // The screen centre of the dialog's button `n` (1 = the first).
  static std::pair<int, int> button_centre(const tk::Window& dialog, int n) {
    tk::Window b(dialog.interp(), dialog.path() + ".inner.buttons.button" + std::to_string(n));
    return {b.rootx() + b.width() / 2, b.rooty() + b.height() / 2};
  }
};

TEST_F(DialogInput, AskYesNoAnswersPerInput) {
  struct Case {
    const char* name;
    std::function<Plan(const tk::Window&)> plan;
    bool answer;
  };
  const Case cases[] = {
      {"return", [](const tk::Window&) { return Plan{key("Return")}; }, true},
      {"escape", [](const tk::Window&) { return Plan{key("Escape")}; }, false},
      {"tab_to_no_then_return",
       [](const tk::Window&) {
         return Plan{key("Tab"), key("Return")};
       },
       true},
      {"tab_to_no_then_space",
       [](const tk::Window&) {
         return Plan{key("Tab"), key("space")};
       },
       false},
      {"close_button", [](const tk::Window&) { return Plan{close_window("Pelmora")}; }, false},
      {"click_yes",
       [](const tk::Window& d) {
         auto [x, y] = button_centre(d, 1);
         return Plan{click_at(x, y)};
       },
       true},
      {"click_no",
       [](const tk::Window& d) {
         auto [x, y] = button_centre(d, 2);
         return Plan{click_at(x, y)};
       },
       false},
  };
  for (const Case& c : cases) {
    when_shown(c.plan);
    EXPECT_EQ(ask_yes_no(root, theme, "Pelmora", "Остановить загрузку?", "Остановить", "Продолжить"),
              c.answer)
        << c.name;
    join();
    EXPECT_FALSE(tk.window_exists(".dialog1")) << c.name;
  }
}

TEST_F(DialogInput, ShowMessageReturnsForEveryWayOfClosing) {
  struct Case {
    const char* name;
    std::function<Plan(const tk::Window&)> plan;
  };
  const Case cases[] = {
      {"return", [](const tk::Window&) { return Plan{key("Return")}; }},
      {"escape", [](const tk::Window&) { return Plan{key("Escape")}; }},
      {"space", [](const tk::Window&) { return Plan{key("space")}; }},
      {"close_button", [](const tk::Window&) { return Plan{close_window("Pelmora")}; }},
      {"click_understood",
       [](const tk::Window& d) {
         auto [x, y] = button_centre(d, 1);
         return Plan{click_at(x, y)};
       }},
  };
  for (const Case& c : cases) {
    when_shown(c.plan);
    show_message(root, theme, "Pelmora", "Не удалось создать папку загрузки.");
    join();
    EXPECT_FALSE(tk.window_exists(".dialog1")) << c.name;
  }
  EXPECT_EQ(hits, 0);
}

TEST_F(DialogInput, IsTransientOverItsParentAndKeepsClicksFromIt) {
  bool transient_checked = false;
  when_shown([&](const tk::Window& d) {
    EXPECT_EQ(tk.call("wm", "transient", d.path()).str(), ".");
    // The window manager sees it as a dialog of the main window.
    std::string list;
    test::wmctrl({"-l"}, &list);
    EXPECT_NE(list.find("Pelmora"), std::string::npos) << list;
    // Placed over its parent: centred, at a third of the free height.
    auto [x, y] = centered_position(root.rootx(), root.rooty(), root.width(), root.height(), d.reqwidth(),
                                    d.reqheight());
    EXPECT_EQ(
        tk.call("wm", "geometry", d.path()).str().substr(tk.call("wm", "geometry", d.path()).str().find('+')),
        "+" + std::to_string(x) + "+" + std::to_string(y));
    transient_checked = true;
    const int hx = hit.rootx() + hit.width() / 2, hy = hit.rooty() + hit.height() / 2;
    // openbox activates the main window on the click; the dialog is
    // activated again before it is answered.
    return Plan{click_at(hx, hy), click_at(hx, hy), activate_window("Pelmora"), key("Escape")};
  });
  show_message(root, theme, "Pelmora", "Сообщение");
  join();
  test::settle(tk);
  EXPECT_TRUE(transient_checked);
  EXPECT_EQ(hits, 0);

  // Without the dialog the same click reaches the button.
  test::xdotool({"mousemove", std::to_string(hit.rootx() + hit.width() / 2),
                 std::to_string(hit.rooty() + hit.height() / 2), "click", "1"});
  EXPECT_TRUE(test::wait_until(tk, [&] { return hits == 1; }));
}

}  // namespace
}  // namespace pelmora
