// The list of cards under the real Tk: its scroll bar comes and goes with the
// rows, the cards always span the visible width, the scroll region is as tall
// as the rows, scroll_to_end reaches the last row before Tk has laid anything
// out, and the wheel moves the view by whole notches, and only over the list.
#include "widgets/card_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/gui_wait.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"
#include "widgets/job_card.h"

namespace pelmora {
namespace {

CardView row_view(std::size_t row) {
  return CardView{.title = "Строка " + std::to_string(row),
                  .meta = "example.com · 720p",
                  .status = "В очереди",
                  .status_color = std::string(TEXT_2),
                  .rate = "",
                  .percent = 0,
                  .bar_style = "Horizontal.TProgressbar",
                  .busy = false,
                  .primary_icon = ICON_PAUSE,
                  .primary_tip = "Остановить"};
}

class CardListTest : public ::testing::Test {
 protected:
  CardListTest() {
    root.wm_geometry("500x400+0+0");
    list.frame.pack({{"-fill", "both"}, {"-expand", 1}});
    // As the main window does: the wheel is bound for the whole application
    // and every event goes to the list with the window it arrived at.
    tk.bind_wheel("all", [this](int delta, std::string_view widget) { list.on_wheel(delta, widget); });
    test::settle(tk);
  }

  // Sets the rows and lets Tk lay them out.
  void show_rows(std::size_t rows) {
    list.set_rows(rows);
    test::settle(tk);
  }
  bool bar_shown() { return list.scrollbar.mapped(); }
  // The top of the view, in pixels of the rows.
  int view_top() { return static_cast<int>(list.canvas.call("canvasy", 0).to_double()); }
  // The card of the row at the top of the view.
  JobCard& top_card() {
    JobCard* card = list.card_of(static_cast<std::size_t>(view_top() / list.pitch()));
    EXPECT_NE(card, nullptr);
    return *card;
  }
  void wheel(const tk::Window& over, int delta) {
    // Windows' Tk may hand wheel events to the focus window: give the focus
    // to the window the event is meant for, so both platforms agree.
    tk.call("focus", "-force", over.path());
    over.event_generate("<MouseWheel>", {{"-delta", delta}});
    test::settle(tk);
  }

  tk::Interp tk;
  Theme theme{tk};
  tk::Window root{tk, "."};
  CardList list{root, "list", theme, CardList::Actions{.bind = [](JobCard& card, std::size_t row) {
                  card.render(row_view(row));
                }}};
};

TEST_F(CardListTest, ScrollBarAppearsOnlyWhileTheRowsOverflow) {
  show_rows(2);
  ASSERT_TRUE(test::wait_until(tk, [&] { return list.card_of(1) && list.card_of(1)->frame.width() == 500; }));
  ASSERT_LE(2 * list.pitch(), list.canvas.height()) << "two rows must fit for this test";
  EXPECT_FALSE(bar_shown());
  EXPECT_EQ(list.card_of(0)->frame.width(), 500);

  // 12 cards do not fit into 400 pixels.
  show_rows(12);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return bar_shown(); }, std::chrono::seconds(20)));
  const int narrow = 500 - list.scrollbar.width() - theme.px(4);
  ASSERT_TRUE(test::wait_until(tk, [&] { return list.card_of(0)->frame.width() == narrow; }))
      << list.card_of(0)->frame.width() << " != " << narrow;
  EXPECT_EQ(list.canvas.width(), narrow);
  for (std::size_t row = 0; row < 12; ++row) {
    if (JobCard* card = list.card_of(row); card && card->frame.mapped()) {
      EXPECT_EQ(card->frame.width(), narrow) << "row " << row;
    }
  }

  show_rows(2);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !bar_shown(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(test::wait_until(tk, [&] { return list.card_of(0)->frame.width() == 500; }));
  EXPECT_EQ(list.card_of(1)->frame.width(), 500);
}

TEST_F(CardListTest, ScrollRegionFollowsTheRowCount) {
  for (std::size_t rows : {20u, 5u, 1000u, 0u}) {
    SCOPED_TRACE(rows);
    show_rows(rows);
    ASSERT_GT(list.pitch(), 0);
    const std::vector<std::string> region = list.canvas.cget("-scrollregion").to_strings();
    ASSERT_EQ(region.size(), 4u);
    EXPECT_EQ(region[0], "0");
    EXPECT_EQ(region[1], "0");
    EXPECT_EQ(std::stoll(region[3]), static_cast<long long>(rows) * list.pitch());
    // A row is a card and the space below it.
    if (rows > 0) {
      ASSERT_NE(list.card_of(0), nullptr);
      EXPECT_EQ(list.pitch(), list.card_of(0)->frame.reqheight() + theme.px(8));
    }
  }
}

TEST_F(CardListTest, ScrollToEndRightAfterAddingRowsShowsTheLastRow) {
  const struct { std::size_t before, after; } cases[] = {{0, 30}, {3, 33}, {33, 34}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    show_rows(c.before);
    // No event loop between adding and scrolling: the new rows are not laid
    // out yet, and for the first rows no card has been measured.
    list.set_rows(c.after);
    list.scroll_to_end();
    const std::vector<std::string> view = list.canvas.call("yview").to_strings();
    ASSERT_EQ(view.size(), 2u);
    EXPECT_GT(std::stod(view[0]), 0.0);
    EXPECT_EQ(std::stod(view[1]), 1.0);
    ASSERT_NE(list.card_of(c.after - 1), nullptr);

    test::settle(tk);
    JobCard* last = list.card_of(c.after - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->title.full_text(), "Строка " + std::to_string(c.after - 1));
    const int canvas_top = list.canvas.rooty();
    const int canvas_bottom = canvas_top + list.canvas.height();
    EXPECT_GE(last->frame.rooty(), canvas_top);
    EXPECT_LE(last->frame.rooty() + last->frame.height(), canvas_bottom);
    EXPECT_TRUE(bar_shown());
  }
}

TEST_F(CardListTest, WheelScrollsWholeNotchesWithHalvesToEven) {
  show_rows(40);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return bar_shown(); }, std::chrono::seconds(20)));
  const int unit = theme.px(24);
  EXPECT_EQ(list.canvas.cget("-yscrollincrement").to_int(), unit);

  const struct {
    int delta;
    int units_up;
  } cases[] = {{120, 2}, {-120, -2}, {60, 0}, {-60, 0}, {180, 4}, {300, 4}, {360, 6}, {-360, -6}};
  // Over the scroll bar too, whose own wheel handling would add its step.
  const char* const places[] = {"canvas", "card", "scroll bar"};
  for (std::string_view place : places) {
    for (const auto& c : cases) {
      list.canvas.call("yview", "moveto", 0.0);
      list.canvas.call("yview", "scroll", 20, "units");
      test::settle(tk);
      const int before = view_top();
      ASSERT_EQ(before, 20 * unit);
      const tk::Window over = place == "canvas" ? list.canvas
                              : place == "card" ? top_card().frame
                                                : list.scrollbar;
      wheel(over, c.delta);
      EXPECT_EQ(before - view_top(), c.units_up * unit) << "delta " << c.delta << " over " << place;
    }
  }
}

TEST_F(CardListTest, WheelActsOnlyInsideTheList) {
  // A sibling whose name begins with the list's name is still outside it.
  tk::Window outside = root.create("ttk::entry", "list2");
  outside.pack({{"-fill", "x"}});
  show_rows(40);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return bar_shown(); }, std::chrono::seconds(20)));

  const struct {
    const char* name;
    bool scrolls;
  } cases[] = {
      {"canvas", true},     {"list frame", true},     {"scroll bar", true},   {"card", true},
      {"card title", true}, {"sibling entry", false}, {"main window", false},
  };
  for (const auto& c : cases) {
    list.canvas.call("yview", "moveto", 0.5);
    test::settle(tk);
    const std::string_view name = c.name;
    const tk::Window over = name == "canvas"          ? list.canvas
                            : name == "list frame"    ? list.frame
                            : name == "scroll bar"    ? list.scrollbar
                            : name == "card"          ? top_card().frame
                            : name == "card title"    ? top_card().title.window()
                            : name == "sibling entry" ? outside
                                                      : root;
    const int before = view_top();
    wheel(over, -120);
    EXPECT_EQ(view_top() != before, c.scrolls) << c.name;
  }
}

TEST_F(CardListTest, WheelDoesNothingWhileEverythingIsVisible) {
  show_rows(2);
  ASSERT_TRUE(test::wait_until(tk, [&] { return list.card_of(1) && list.card_of(1)->frame.width() == 500; }));
  EXPECT_FALSE(bar_shown());
  // The view must stay at the top even where Tk would let a canvas scroll
  // past a region smaller than itself.
  list.canvas.configure({{"-confine", 0}});
  for (const tk::Window* over : {&list.canvas, &list.card_of(0)->frame}) {
    for (int delta : {-120, 120, -360}) {
      wheel(*over, delta);
      EXPECT_EQ(view_top(), 0) << "delta " << delta << " over " << over->path();
    }
  }
}

}  // namespace
}  // namespace pelmora
