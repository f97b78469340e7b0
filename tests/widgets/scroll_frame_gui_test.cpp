// The scrolling list under the real Tk: its scroll bar comes and goes with
// the content, the content always spans the visible width, scroll_to_end
// reaches the bottom before Tk has laid anything out, and the wheel moves the
// view by whole notches, and only over the list.
#include "widgets/scroll_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/gui_wait.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {
namespace {

constexpr int kChildHeight = 50;

class ScrollFrameTest : public ::testing::Test {
 protected:
  ScrollFrameTest() {
    root.wm_geometry("400x300+0+0");
    list.frame.pack({{"-fill", "both"}, {"-expand", 1}});
    // As the main window does: the wheel is bound for the whole application
    // and every event goes to the list with the window it arrived at.
    tk.bind_wheel("all", [this](int delta, std::string_view widget) { list.on_wheel(delta, widget); });
    test::settle(tk);
  }

  // Adds a card-like child: a frame of fixed height holding a label.
  tk::Window add_child() {
    const std::string name = "c" + std::to_string(next_++);
    tk::Window child =
        list.inner.create("ttk::frame", name, {{"-height", kChildHeight}, {"-style", "Card.TFrame"}});
    tk.call("pack", "propagate", child.path(), 0);
    child.pack({{"-fill", "x"}, {"-pady", tk::Obj::list({0, theme.px(8)})}});
    child.create("ttk::label", "title", {{"-text", name}}).pack({{"-anchor", "w"}});
    children.push_back(child);
    return child;
  }
  void add_children(int n) {
    for (int i = 0; i < n; ++i) add_child();
  }
  void keep_children(std::size_t keep) {
    while (children.size() > keep) {
      children.back().destroy();
      children.pop_back();
    }
  }
  bool bar_shown() { return list.scrollbar.mapped(); }
  // The top of the view, in pixels of the content.
  int view_top() { return static_cast<int>(list.canvas.call("canvasy", 0).to_double()); }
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
  ScrollFrame list{root, "list", theme};
  std::vector<tk::Window> children;

 private:
  int next_ = 0;
};

TEST_F(ScrollFrameTest, ScrollBarAppearsOnlyWhileTheContentOverflows) {
  add_children(2);
  ASSERT_TRUE(test::wait_until(tk, [&] { return children[0].width() == list.frame.width(); }));
  EXPECT_FALSE(bar_shown());
  const int full_width = children[0].width();
  EXPECT_EQ(full_width, 400);

  // 12 cards of 50 + 8 pixels do not fit into 300.
  add_children(10);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return bar_shown(); }, std::chrono::seconds(20)));
  const int narrow = full_width - list.scrollbar.width() - theme.px(4);
  ASSERT_TRUE(test::wait_until(tk, [&] { return children[0].width() == narrow; }))
      << children[0].width() << " != " << narrow;
  for (const tk::Window& child : children) EXPECT_EQ(child.width(), narrow);
  EXPECT_EQ(list.canvas.width(), narrow);

  keep_children(2);
  ASSERT_TRUE(test::wait_until(tk, [&] { return !bar_shown(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(test::wait_until(tk, [&] { return children[0].width() == full_width; }));
  EXPECT_EQ(children[1].width(), full_width);
}

TEST_F(ScrollFrameTest, ScrollRegionFollowsTheContent) {
  add_children(20);
  test::settle(tk);
  const std::vector<std::string> region = list.canvas.cget("-scrollregion").to_strings();
  ASSERT_EQ(region.size(), 4u);
  EXPECT_EQ(region[0], "0");
  EXPECT_EQ(region[1], "0");
  EXPECT_EQ(std::stoi(region[3]), 20 * (kChildHeight + theme.px(8)));
  EXPECT_EQ(std::stoi(region[3]), list.inner.reqheight());
}

TEST_F(ScrollFrameTest, ScrollToEndRightAfterPackingShowsTheLastChild) {
  add_children(3);
  test::settle(tk);
  // No event loop between packing and scrolling: Tk has not measured the new
  // children yet.
  add_children(30);
  list.scroll_to_end();
  const std::vector<std::string> view = list.canvas.call("yview").to_strings();
  ASSERT_EQ(view.size(), 2u);
  EXPECT_GT(std::stod(view[0]), 0.0);
  EXPECT_EQ(std::stod(view[1]), 1.0);

  test::settle(tk);
  const tk::Window& last = children.back();
  const int canvas_top = list.canvas.rooty();
  const int canvas_bottom = canvas_top + list.canvas.height();
  EXPECT_GE(last.rooty(), canvas_top);
  EXPECT_LE(last.rooty() + last.height(), canvas_bottom);
  EXPECT_TRUE(bar_shown());
}

TEST_F(ScrollFrameTest, WheelScrollsWholeNotchesWithHalvesToEven) {
  add_children(40);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return bar_shown(); }, std::chrono::seconds(20)));
  const int unit = theme.px(24);
  EXPECT_EQ(list.canvas.cget("-yscrollincrement").to_int(), unit);

  const struct {
    int delta;
    int units_up;
  } cases[] = {{120, 2}, {-120, -2}, {60, 0}, {-60, 0}, {180, 4}, {300, 4}, {360, 6}, {-360, -6}};
  // Over the scroll bar too, whose own wheel handling would add its step.
  const tk::Window* const places[] = {&list.canvas, &children[5], &list.scrollbar};
  for (const tk::Window* over : places) {
    for (const auto& c : cases) {
      list.canvas.call("yview", "moveto", 0.0);
      list.canvas.call("yview", "scroll", 20, "units");
      test::settle(tk);
      const int before = view_top();
      ASSERT_EQ(before, 20 * unit);
      wheel(*over, c.delta);
      EXPECT_EQ(before - view_top(), c.units_up * unit) << "delta " << c.delta << " over " << over->path();
    }
  }
}

TEST_F(ScrollFrameTest, WheelActsOnlyInsideTheList) {
  // A sibling whose name begins with the list's name is still outside it.
  tk::Window outside = root.create("ttk::entry", "list2");
  outside.pack({{"-fill", "x"}});
  add_children(40);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return bar_shown(); }, std::chrono::seconds(20)));
  const tk::Window label(tk, children[3].child_path("title"));

  const struct {
    const char* name;
    const tk::Window& window;
    bool scrolls;
  } cases[] = {
      {"canvas", list.canvas, true}, {"list frame", list.frame, true}, {"scroll bar", list.scrollbar, true},
      {"card", children[3], true},   {"card label", label, true},      {"sibling entry", outside, false},
      {"main window", root, false},
  };
  for (const auto& c : cases) {
    list.canvas.call("yview", "moveto", 0.5);
    test::settle(tk);
    const int before = view_top();
    wheel(c.window, -120);
    EXPECT_EQ(view_top() != before, c.scrolls) << c.name;
  }
}

TEST_F(ScrollFrameTest, WheelDoesNothingWhileEverythingIsVisible) {
  add_children(2);
  ASSERT_TRUE(test::wait_until(tk, [&] { return children[1].width() == 400; }));
  EXPECT_FALSE(bar_shown());
  // The view must stay at the top even where Tk would let a canvas scroll
  // past a region smaller than itself.
  list.canvas.configure({{"-confine", 0}});
  for (int delta : {-120, 120, -360}) {
    wheel(list.canvas, delta);
    EXPECT_EQ(view_top(), 0) << "delta " << delta;
  }
}

}  // namespace
}  // namespace pelmora
