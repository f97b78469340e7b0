// The list under a real mouse wheel on a private display: X11 reports the
// wheel as buttons 4 and 5, the window's one binding for the whole
// application hands it to the list, and the list scrolls only when the
// pointer is over it, whatever part of a card the pointer is on.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/desktop.h"
#include "support/desktop_suite.h"
#include "support/gui_wait.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"
#include "widgets/card_list.h"
#include "widgets/job_card.h"

namespace pelmora {
namespace {

class CardListWheel : public test::DesktopSuite</*window_manager=*/false> {
 protected:
  void SetUp() override {
    tk.set_fault_hook([this](const tk::Fault& f) { faults.push_back(f); });
    root.wm_geometry("800x700+0+0");
    // The main window's layout in small: the link field above the list, the
    // log below it.
    entry = root.create("ttk::entry", "entry");
    entry.pack({{"-fill", "x"}});
    list = std::make_unique<CardList>(root, "list", theme,
                                      CardList::Actions{.bind = [](JobCard& card, std::size_t row) {
                                        card.render(CardView{.title = "Видео " + std::to_string(row),
                                                             .meta = "1080p · MP4",
                                                             .status = "Загрузка",
                                                             .status_color = std::string(TEXT_2),
                                                             .rate = "10%",
                                                             .percent = 10,
                                                             .bar_style = "Horizontal.TProgressbar",
                                                             .busy = false,
                                                             .primary_icon = ICON_PAUSE,
                                                             .primary_tip = "Остановить"});
                                      }});
    list->frame.pack({{"-fill", "both"}, {"-expand", 1}});
    log = root.create("text", "log", {{"-height", 8}});
    log.pack({{"-fill", "x"}});
    for (int i = 0; i < 60; ++i) log.call("insert", "end", "строка журнала " + std::to_string(i) + "\n");
    tk.bind_wheel("all", [this](int delta, std::string_view widget) { list->on_wheel(delta, widget); });
    list->set_rows(20);
    ASSERT_TRUE(test::wait_until(tk, [&] { return list->scrollbar.mapped(); }));
  }
  void TearDown() override {
    list.reset();
    for (const std::string& child : tk.call("winfo", "children", ".").to_strings()) tk.call("destroy", child);
    test::settle(tk);
    tk.set_fault_hook(nullptr);
    for (const tk::Fault& f : faults) ADD_FAILURE() << f.kind << ": " << f.message;
  }

  int view_top() { return static_cast<int>(list->canvas.call("canvasy", 0).to_double()); }

  // Turns the real wheel one notch over the middle of `w` (4: away from the
  // user, 5: towards the user).
  void turn_wheel(const tk::Window& w, int button) {
    const int x = w.rootx() + w.width() / 2;
    const int y = w.rooty() + w.height() / 2;
    test::xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    ASSERT_TRUE(test::wait_until(tk, [&] { return tk.call("winfo", "containing", x, y).str() == w.path(); }))
        << "the pointer is not over " << w.path();
    test::xdotool({"click", std::to_string(button)});
  }

  tk::Window root{tk, "."};
  tk::Window entry{tk, ".entry"};
  tk::Window log{tk, ".log"};
  std::unique_ptr<CardList> list;
  std::vector<tk::Fault> faults;
};

TEST_F(CardListWheel, ScrollsOverEveryPartOfACard) {
  ASSERT_NE(list->card_of(1), nullptr);
  const JobCard& card = *list->card_of(1);
  const struct {
    const char* name;
    const tk::Window& window;
  } places[] = {
      {"title", card.title.window()},
      {"meta", card.meta.window()},
      {"cover", card.thumbnail.window()},
      {"bar", card.bar},
      {"rate", card.rate},
      {"first button", card.primary_button},
      {"remove button", card.remove_button},
      {"scroll bar", list->scrollbar},
  };
  const int unit = theme.px(24);
  for (const auto& p : places) {
    SCOPED_TRACE(p.name);
    list->canvas.call("yview", "moveto", 0.0);
    test::settle(tk);
    ASSERT_EQ(view_top(), 0);
    turn_wheel(p.window, 5);
    EXPECT_TRUE(test::wait_until(tk, [&] { return view_top() != 0; }));
    test::settle(tk);
    EXPECT_EQ(view_top(), 2 * unit);
    turn_wheel(p.window, 4);
    EXPECT_TRUE(test::wait_until(tk, [&] { return view_top() != 2 * unit; }));
    test::settle(tk);
    EXPECT_EQ(view_top(), 0);
  }
}

TEST_F(CardListWheel, LeavesTheListAloneElsewhere) {
  const struct {
    const char* name;
    const tk::Window& window;
  } places[] = {{"log", log}, {"link field", entry}};
  for (const auto& p : places) {
    SCOPED_TRACE(p.name);
    list->canvas.call("yview", "moveto", 0.0);
    test::settle(tk);
    // Counted on the window's own tag, which comes before the others.
    int seen = 0;
    p.window.bind(
        "<Button-5>", [&seen] { ++seen; }, true);
    for (int notch = 1; notch <= 2; ++notch) {
      turn_wheel(p.window, 5);
      ASSERT_TRUE(test::wait_until(tk, [&] { return seen == notch; }));
    }
    test::settle(tk);
    EXPECT_EQ(view_top(), 0);
    p.window.bind("<Button-5>", [] {});
  }
  // The log scrolls by itself.
  EXPECT_GT(log.call("yview").to_strings().size(), 0u);
  EXPECT_GT(std::stod(log.call("yview").to_strings().at(0)), 0.0);
}

}  // namespace
}  // namespace pelmora
