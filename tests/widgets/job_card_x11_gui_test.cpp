// The job card under real clicks on a private display: what selects, what
// opens, what asks for the menu and where, what the buttons leave alone, and
// when a new hint of the first button shows.
#include "widgets/job_card.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/desktop.h"
#include "support/desktop_suite.h"
#include "support/gui_wait.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {
namespace {

// Drives a JobCard with real pointer input from xdotool and checks which callback each click
// reaches. The fixture wires the callbacks to counters and a list of menu events, so a test
// clicks, waits for the Tk event loop to deliver the result and then reads those members. Clicks
// are aimed by point_at, and move_away takes the pointer off the card again. The rendered state
// comes from view_with_tip, where only the tip varies, so a second render can change nothing but
// the first button's hint. Faults gathered on the way turn into test failures at teardown.
CardView view_with_tip(std::string tip) {
  return CardView{.title = "Видео",
                  .meta = "1080p · MP4",
                  .status = "Загрузка",
                  .status_color = std::string(TEXT_2),
                  .rate = "41.2% · 2.0 МБ/с · 0:10",
                  .percent = 41.2,
                  .bar_style = "Horizontal.TProgressbar",
                  .busy = false,
                  .primary_icon = ICON_PAUSE,
                  .primary_tip = std::move(tip)};
}

class JobCardClicks : public test::DesktopSuite</*window_manager=*/false> {
 protected:
  void SetUp() override {
    tk.set_fault_hook([this](const tk::Fault& f) { faults.push_back(f); });
    root.wm_geometry("900x200+0+0");
    // The callbacks are told apart by position alone, so their order here must match the
    // constructor's parameters; a swap would still compile, as most of them have the same shape.
    card = std::make_unique<JobCard>(
        root, "card", theme, ICON_VIDEO, [this] { ++primary; }, [this] { ++folder; }, [this] { ++log; },
        [this] { ++removed; }, [this] { ++selected; }, [this] { ++opened; },
        [this](const tk::Event& e) { menus.push_back(e); });
    card->frame.pack({{"-fill", "x"}});
    card->render(view_with_tip("Остановить"));
    // Screen positions mean something only once the widgets are mapped, so no test starts to aim
    // before that.
    ASSERT_TRUE(test::wait_until(tk, [&] { return card->remove_button.mapped(); }));
    test::settle(tk);
  }
  void TearDown() override {
    // The card goes while the fault hook is still set, so faults raised by its destruction are
    // collected too. The hook captures this fixture and must be removed before the fixture ends.
    card.reset();
    test::settle(tk);
    tk.set_fault_hook(nullptr);
    for (const tk::Fault& f : faults) ADD_FAILURE() << f.kind << ": " << f.message;
  }

  // Moves the pointer to the middle of `w` and waits until Tk sees it there.
  std::pair<int, int> point_at(const tk::Window& w) {
    const int x = w.rootx() + w.width() / 2;
    const int y = w.rooty() + w.height() / 2;
    test::xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    // Asks which window lies at that point, so a covered widget is reported here and not as a
    // click that never arrived. It is EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(test::wait_until(tk, [&] { return tk.call("winfo", "containing", x, y).str() == w.path(); }))
        << "the pointer is not over " << w.path();
    return {x, y};
  }
  void move_away() {
    // The root window covers y from 0 to 199, so y = 700 lies below it and off every widget of the
    // card.
    test::xdotool({"mousemove", "640", "700"});
    test::settle(tk);
  }
  // The sum over all callbacks: if it grows by one while the expected counter also grows by one,
  // no other callback ran.
  int clicks() const {
    return primary + folder + log + removed + selected + opened + static_cast<int>(menus.size());
  }
  // The label of the hint open on `widget`, if one is.
  std::optional<std::string> hint_text(const tk::Window& widget) {
    // Finds the hint as a Toplevel that is a direct child of the widget, and returns the text of
    // that window's first child.
    for (const std::string& child : tk.call("winfo", "children", widget.path()).to_strings()) {
      if (tk.call("winfo", "class", child).str() != "Toplevel") continue;
      for (const std::string& label : tk.call("winfo", "children", child).to_strings())
        return tk.call(label, "cget", "-text").str();
    }
    return std::nullopt;
  }

  tk::Window root{tk, "."};
  // Held by pointer so that it can be built after the fault hook is set and destroyed before the
  // hook is removed.
  std::unique_ptr<JobCard> card;
  int primary = 0, folder = 0, log = 0, removed = 0, selected = 0, opened = 0;
  std::vector<tk::Event> menus;
  std::vector<tk::Fault> faults;
};

TEST_F(JobCardClicks, AClickOnTheCardSelectsItAClickOnAButtonDoesNot) {
  const struct {
    const char* name;
    const tk::Window& window;
    const int* counter;  // the one callback the click must call
  } cases[] = {
      {"title", card->title.window(), &selected},
      {"meta", card->meta.window(), &selected},
      {"bar", card->bar, &selected},
      {"status", card->status.window(), &selected},
      {"rate", card->rate, &selected},
      {"cover", card->thumbnail.window(), &selected},
      {"first button", card->primary_button, &primary},
      {"folder button", card->folder_button, &folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = *c.counter;
    const int all_before = clicks();
    point_at(c.window);
    test::xdotool({"click", "1"});
    ASSERT_TRUE(test::wait_until(tk, [&] { return *c.counter == before + 1; }));
    test::settle(tk);
    // The wait above ends as soon as the expected callback runs; the settle after it gives a stray
    // second callback time to arrive and be counted.
    EXPECT_EQ(clicks(), all_before + 1);  // and nothing else
    move_away();
  }
  // Six of the eight rows expect a selection; the two button rows must add nothing.
  EXPECT_EQ(selected, 6);
  EXPECT_EQ(opened, 0);
}

TEST_F(JobCardClicks, ADoubleClickSelectsThenOpens) {
  point_at(card->title.window());
  // The presses come 80 ms apart, well inside the 500 ms Tk allows for a double click.
  test::xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return opened == 1; }));
  test::settle(tk);
  // Only the first press selects; the second one opens the card without selecting it again.
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(opened, 1);
}

TEST_F(JobCardClicks, ARightClickAsksForTheMenuWhereThePointerIs) {
  for (const tk::Window* w : {&card->title.window(), &card->thumbnail.window(), &card->rate}) {
    SCOPED_TRACE(w->path());
    // Emptied on each round so that menus[0] below belongs to this click.
    menus.clear();
    const auto [x, y] = point_at(*w);
    test::xdotool({"click", "3"});
    ASSERT_TRUE(test::wait_until(tk, [&] { return !menus.empty(); }));
    test::settle(tk);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].root_x, x);
    EXPECT_EQ(menus[0].root_y, y);
    EXPECT_EQ(selected, 0);
    move_away();
  }
  // The buttons carry no menu.
  menus.clear();
  point_at(card->log_button);
  test::xdotool({"click", "3"});
  // The left click serves as a marker. Input arrives in order, so once log reaches 1 the right
  // click before it has been handled too, and an empty menus means no menu was asked for, not that
  // it is still on its way.
  test::xdotool({"click", "1"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return log == 1; }));
  test::settle(tk);
  EXPECT_TRUE(menus.empty());
}

TEST_F(JobCardClicks, ANewHintOfTheFirstButtonShowsTheNextTimeOnly) {
  point_at(card->primary_button);
  ASSERT_TRUE(test::wait_until(tk, [&] { return hint_text(card->primary_button).has_value(); }));
  EXPECT_EQ(hint_text(card->primary_button), "Остановить");

  card->render(view_with_tip("Продолжить"));
  test::settle(tk);
  EXPECT_EQ(hint_text(card->primary_button), "Остановить");  // the open hint keeps its text

  move_away();
  // The old hint has to be gone first, or the next wait would be met at once by the window still
  // open.
  ASSERT_TRUE(test::wait_until(tk, [&] { return !hint_text(card->primary_button).has_value(); }));
  point_at(card->primary_button);
  ASSERT_TRUE(test::wait_until(tk, [&] { return hint_text(card->primary_button).has_value(); }));
  EXPECT_EQ(hint_text(card->primary_button), "Продолжить");
}

TEST_F(JobCardClicks, TheOtherButtonsShowTheirHints) {
  const std::pair<const tk::Window*, const char*> hints[] = {{&card->folder_button, "Показать в папке"},
                                                             {&card->log_button, "Журнал загрузки"},
                                                             {&card->remove_button, "Убрать из списка"}};
  for (const auto& [each, text] : hints) {
    // Some compilers do not let a lambda capture a structured binding, so the lambda below
    // captures this plain pointer.
    const tk::Window* button = each;
    point_at(*button);
    ASSERT_TRUE(test::wait_until(tk, [&] { return hint_text(*button).has_value(); })) << text;
    EXPECT_EQ(hint_text(*button), text);
    move_away();
  }
}

}  // namespace
}  // namespace pelmora
