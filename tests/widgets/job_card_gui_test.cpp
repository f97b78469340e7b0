// The job card under the real Tk: its layout, what render applies and what
// it leaves alone, the bar's busy periods, selection, destruction without
// leftovers, and texts from web pages shown as they are.
//
// Whether render touches a widget is observed by changing the widget's
// option behind the card's back: a render that leaves the option as it was
// changed has not touched it.
#include "widgets/job_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/gui_wait.h"
#include "support/hostile_texts.h"
#include "support/support.h"
#include "theme/png.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {
namespace {

CardView running_view() {
  return CardView{.title = "Видео",
                  .meta = "1080p · MP4",
                  .status = "Загрузка",
                  .status_color = std::string(TEXT_2),
                  .rate = "41.2% · 2.0 МБ/с · 0:10",
                  .percent = 41.23,
                  .bar_style = "Horizontal.TProgressbar",
                  .busy = false,
                  .primary_icon = ICON_PAUSE,
                  .primary_tip = "Остановить"};
}

Bytes cover_png() {
  std::vector<std::uint8_t> rgba(136 * 76 * 4, 200);
  return encode_png(136, 76, rgba);
}

class JobCardTest : public ::testing::Test {
 protected:
  JobCardTest() {
    root.wm_geometry("900x300+0+0");
    test::settle(tk);
  }

  std::unique_ptr<JobCard> make_card(const std::string& name = "card") {
    auto card = std::make_unique<JobCard>(
        root, name, theme, ICON_VIDEO, [this] { ++primary; }, [this] { ++folder; }, [this] { ++log; },
        [this] { ++removed; }, [this] { ++selected; }, [this] { ++opened; },
        [this](const tk::Event&) { ++menus; });
    card->frame.pack({{"-fill", "x"}});
    return card;
  }

  std::string text(const tk::Window& w) { return w.cget("-text").str(); }
  double value(const JobCard& card) { return card.bar.cget("-value").to_double(); }
  // The scripts of the pending timers of Tk's progress bar animation.
  std::vector<std::string> animation_timers() {
    std::vector<std::string> out;
    for (const std::string& id : tk.call("after", "info").to_strings()) {
      std::string script = tk.call("after", "info", id).to_strings().at(0);
      if (script.find("Autoincrement") != std::string::npos) out.push_back(script);
    }
    return out;
  }
  // The label of the hint open on `widget`, if one is.
  std::optional<tk::Window> hint_label(const tk::Window& widget) {
    for (const std::string& child : tk.call("winfo", "children", widget.path()).to_strings()) {
      if (tk.call("winfo", "class", child).str() != "Toplevel") continue;
      for (const std::string& inner : tk.call("winfo", "children", child).to_strings())
        return tk::Window(tk, inner);
    }
    return std::nullopt;
  }

  tk::Interp tk;
  Theme theme{tk};
  tk::Window root{tk, "."};
  int primary = 0, folder = 0, log = 0, removed = 0, selected = 0, opened = 0, menus = 0;
};

TEST_F(JobCardTest, LaysOutItsWidgets) {
  auto card = make_card();
  EXPECT_EQ(card->frame.cget("-style").str(), "Card.TFrame");
  EXPECT_EQ(card->frame.cget("-padding").to_strings(), (std::vector<std::string>{"12", "11", "12", "11"}));
  EXPECT_EQ(card->title.window().cget("-style").str(), "CardTitle.TLabel");
  EXPECT_EQ(card->title.window().cget("-font").str(), theme.font_title);
  EXPECT_EQ(card->meta.window().cget("-style").str(), "CardMeta.TLabel");
  EXPECT_EQ(card->meta.window().cget("-font").str(), theme.font_small);
  EXPECT_EQ(card->status.window().cget("-style").str(), "CardStatus.TLabel");
  EXPECT_EQ(card->status.window().cget("-font").str(), theme.font_small);
  EXPECT_EQ(card->rate.cget("-style").str(), "CardStatus.TLabel");
  EXPECT_EQ(card->bar.cget("-mode").str(), "determinate");
  EXPECT_EQ(card->bar.cget("-maximum").to_double(), 100.0);
  EXPECT_EQ(card->bar.cget("-orient").str(), "horizontal");
  EXPECT_EQ(card->bar.cget("-style").str(), "");  // Horizontal.TProgressbar until the first render

  const struct {
    const tk::Window& button;
    const char* glyph;
    const char* hint;
  } buttons[] = {{card->primary_button, ICON_PAUSE, "Остановить"},
                 {card->folder_button, ICON_FOLDER, "Показать в папке"},
                 {card->log_button, ICON_LOG, "Журнал загрузки"},
                 {card->remove_button, ICON_CLOSE, "Убрать из списка"}};
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button.cget("-style").str(), "CardIcon.TButton") << b.hint;
    EXPECT_EQ(b.button.cget("-takefocus").str(), "0") << b.hint;
    EXPECT_EQ(text(b.button), b.glyph) << b.hint;
  }
  EXPECT_EQ(card->primary_tip.text, "Остановить");

  // The buttons run their own callbacks.
  for (const auto& b : buttons) b.button.call("invoke");
  EXPECT_EQ(std::vector<int>({primary, folder, log, removed}), std::vector<int>({1, 1, 1, 1}));
  EXPECT_EQ(selected, 0);

  // Thumbnail on the left, buttons on the right, the text column between
  // them takes the rest of the width.
  test::settle(tk);
  const int left = card->thumbnail.window().rootx();
  EXPECT_EQ(left - card->frame.rootx(), theme.px(12));
  EXPECT_EQ(card->title.window().rootx() - (left + card->thumbnail.size.first), theme.px(14));
  const int buttons_left = card->primary_button.rootx();
  EXPECT_GT(buttons_left, card->title.window().rootx() + card->title.window().width());
  EXPECT_EQ(
      card->frame.rootx() + card->frame.width() - (card->remove_button.rootx() + card->remove_button.width()),
      theme.px(12));
  EXPECT_GT(card->title.window().width(), 400);
}

TEST_F(JobCardTest, FirstRenderAppliesEverythingEvenWhatEqualsTheStart) {
  auto card = make_card();
  // Values equal to the widgets' initial ones; the widgets were changed
  // behind the card's back, so only a render that applies all restores them.
  CardView v = running_view();
  v.rate = "";
  v.primary_icon = ICON_PAUSE;
  v.percent = 0;
  card->status.window().configure({{"-foreground", "#010203"}});
  card->rate.configure({{"-text", "changed"}});
  card->primary_button.configure({{"-text", "changed"}});
  card->bar.configure({{"-style", "Done.Horizontal.TProgressbar"}, {"-value", 55}});
  card->render(v);
  EXPECT_EQ(card->status.window().cget("-foreground").str(), TEXT_2);
  EXPECT_EQ(text(card->rate), "");
  EXPECT_EQ(text(card->primary_button), ICON_PAUSE);
  EXPECT_EQ(card->bar.cget("-style").str(), "Horizontal.TProgressbar");
  EXPECT_EQ(value(*card), 0.0);
  EXPECT_EQ(card->title.full_text(), "Видео");
  EXPECT_EQ(card->meta.full_text(), "1080p · MP4");
  EXPECT_EQ(card->status.full_text(), "Загрузка");
}

TEST_F(JobCardTest, FirstRenderWhileBusyLeavesTheValueToTheAnimation) {
  auto card = make_card();
  CardView v = running_view();
  v.busy = true;
  v.percent = 77;
  card->render(v);
  EXPECT_EQ(card->bar.cget("-mode").str(), "indeterminate");
  EXPECT_NE(value(*card), 77.0);
  EXPECT_EQ(animation_timers().size(), 1u);
}

TEST_F(JobCardTest, RenderingTheSameValuesAgainTouchesNoWidget) {
  auto card = make_card();
  const CardView v = running_view();
  card->render(v);
  test::settle(tk);
  ASSERT_EQ(text(card->title.window()), "Видео");

  const struct {
    const tk::Window& widget;
    const char* option;
    const char* planted;
  } plants[] = {
      {card->title.window(), "-text", "planted title"},
      {card->meta.window(), "-text", "planted meta"},
      {card->status.window(), "-text", "planted status"},
      {card->status.window(), "-foreground", "#010203"},
      {card->rate, "-text", "planted rate"},
      {card->primary_button, "-text", "planted icon"},
      {card->bar, "-style", "Failed.Horizontal.TProgressbar"},
      {card->bar, "-value", "12.5"},
      {card->bar, "-mode", "indeterminate"},
  };
  for (const auto& p : plants) p.widget.configure({{p.option, p.planted}});
  card->primary_tip.text = "planted tip";
  card->render(v);
  for (const auto& p : plants) EXPECT_EQ(p.widget.cget(p.option).str(), p.planted) << p.option;
  // The hint is no widget: it is set on every render.
  EXPECT_EQ(card->primary_tip.text, "Остановить");
}

TEST_F(JobCardTest, EachChangedValueTouchesOnlyItsWidget) {
  auto card = make_card();
  card->render(running_view());
  const struct {
    const char* name;
    void (*change)(CardView&);
    const tk::Window& (*widget)(const JobCard&);
    const char* option;
    std::string expected;
  } cases[] = {
      {"status_color", [](CardView& v) { v.status_color = std::string(DANGER); },
       [](const JobCard& c) -> const tk::Window& { return c.status.window(); }, "-foreground",
       std::string(DANGER)},
      {"rate", [](CardView& v) { v.rate = "50%"; },
       [](const JobCard& c) -> const tk::Window& { return c.rate; }, "-text", "50%"},
      {"primary_icon", [](CardView& v) { v.primary_icon = ICON_PLAY; },
       [](const JobCard& c) -> const tk::Window& { return c.primary_button; }, "-text", ICON_PLAY},
      {"bar_style", [](CardView& v) { v.bar_style = "Done.Horizontal.TProgressbar"; },
       [](const JobCard& c) -> const tk::Window& { return c.bar; }, "-style", "Done.Horizontal.TProgressbar"},
      {"title", [](CardView& v) { v.title = "Другое"; },
       [](const JobCard& c) -> const tk::Window& { return c.title.window(); }, "-text", "Другое"},
  };
  for (const auto& c : cases) {
    CardView v = running_view();
    c.change(v);
    card->render(running_view());
    // Plant a value in every option render may set, then change one value.
    card->status.window().configure({{"-foreground", "#010203"}});
    card->rate.configure({{"-text", "planted"}});
    card->primary_button.configure({{"-text", "planted"}});
    card->bar.configure({{"-style", "Stopped.Horizontal.TProgressbar"}});
    card->title.window().configure({{"-text", "planted"}});
    card->render(v);
    EXPECT_EQ(c.widget(*card).cget(c.option).str(), c.expected) << c.name;
    int untouched = 0;
    untouched += card->status.window().cget("-foreground").str() == "#010203";
    untouched += text(card->rate) == "planted";
    untouched += text(card->primary_button) == "planted";
    untouched += card->bar.cget("-style").str() == "Stopped.Horizontal.TProgressbar";
    untouched += text(card->title.window()) == "planted";
    EXPECT_EQ(untouched, 4) << c.name;
  }
}

TEST_F(JobCardTest, TheBarMovesOnlyWhenThePercentChangesAtOneDecimal) {
  auto card = make_card();
  const struct {
    double percent;
    double bar;  // the bar's value afterwards
  } steps[] = {
      {41.23, 41.23}, {41.24, 41.23},  // both 41.2
      {41.26, 41.26},                  // 41.3
      {41.34, 41.26},                  // 41.3
      {0.2, 0.2},     {0.25, 0.2},     // an exact half goes to the even 0.2
      {0.75, 0.75},                    // 0.8
      {0.84, 0.75},                    // 0.8
      {100, 100},     {99.96, 100},    // 100.0
  };
  CardView v = running_view();
  for (const auto& s : steps) {
    v.percent = s.percent;
    card->render(v);
    EXPECT_EQ(value(*card), s.bar) << s.percent;
  }
}

TEST_F(JobCardTest, WhileBusyThePercentIsIgnoredAndAfterwardsAppliedAgain) {
  auto card = make_card();
  CardView v = running_view();
  v.percent = 30;
  card->render(v);
  ASSERT_EQ(value(*card), 30.0);

  v.busy = true;
  v.percent = 77;
  card->render(v);
  EXPECT_EQ(card->bar.cget("-mode").str(), "indeterminate");
  EXPECT_NE(value(*card), 77.0);
  // Tk's own stepping every 40 ms moves the bar while the card is busy.
  ASSERT_EQ(animation_timers().size(), 1u);
  EXPECT_EQ(animation_timers()[0], "ttk::progressbar::Autoincrement " + card->bar.path() + " 40 1");
  const double before = value(*card);
  ASSERT_TRUE(test::wait_until(tk, [&] { return value(*card) != before; }));

  const double moving = value(*card);
  v.percent = 88;
  card->render(v);
  EXPECT_EQ(value(*card), moving);
  EXPECT_EQ(animation_timers().size(), 1u);  // still the one animation

  // The first render after the busy period takes the percent, although it
  // equals what the bar showed before.
  v.busy = false;
  v.percent = 30;
  card->render(v);
  EXPECT_EQ(card->bar.cget("-mode").str(), "determinate");
  EXPECT_EQ(value(*card), 30.0);
  EXPECT_TRUE(animation_timers().empty());
  test::settle(tk);
  EXPECT_EQ(value(*card), 30.0);
}

// The fix buttons come and go with the render, in their order, run the
// callback with their index, and never make the card taller: the list gives
// every card the same height.
TEST_F(JobCardTest, FixButtonsFollowTheRenderWithoutChangingTheHeight) {
  std::vector<int> fixes;
  auto card = std::make_unique<JobCard>(
      root, "card", theme, ICON_VIDEO, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [](const tk::Event&) {},
      [&](int index) { fixes.push_back(index); });
  card->frame.pack({{"-fill", "x"}});
  CardView v = running_view();
  card->render(v);
  test::settle(tk);
  const long long height = tk.call("winfo", "reqheight", card->frame.path()).to_int();
  auto packed = [&] {
    std::vector<std::string> out;
    for (const std::string& w :
         tk.call("pack", "slaves", tk.call("winfo", "parent", card->fix_buttons[0].path())).to_strings())
      out.push_back(tk::Window(tk, w).cget("-text").str());
    return out;
  };
  EXPECT_TRUE(packed().empty());

  v.fixes = {"Выбрать папку", "Всё равно скачать"};
  card->render(v);
  test::settle(tk);
  EXPECT_EQ(packed(), v.fixes);
  EXPECT_EQ(card->fix_buttons[0].cget("-style").str(), "CardFix.TButton");
  EXPECT_EQ(tk.call("winfo", "reqheight", card->frame.path()).to_int(), height);
  card->fix_buttons[1].call("invoke");
  card->fix_buttons[0].call("invoke");
  EXPECT_EQ(fixes, (std::vector<int>{1, 0}));

  v.fixes = {"Повторить"};
  card->render(v);
  EXPECT_EQ(packed(), v.fixes);
  v.fixes = {};
  card->render(v);
  EXPECT_TRUE(packed().empty());
}

TEST_F(JobCardTest, SelectionSwitchesTheFrameStyle) {
  auto card = make_card();
  card->set_selected(true);
  EXPECT_EQ(card->frame.cget("-style").str(), "CardSelected.TFrame");
  card->set_selected(true);
  EXPECT_EQ(card->frame.cget("-style").str(), "CardSelected.TFrame");
  card->set_selected(false);
  EXPECT_EQ(card->frame.cget("-style").str(), "Card.TFrame");
}

TEST_F(JobCardTest, DestroyLeavesNothingBehind) {
  const std::vector<std::string> images = tk.call("image", "names").to_strings();
  const std::size_t theme_images = theme.images().size();
  auto commands = [&] { return tk.call("info", "commands", "::pelmora::cb*").to_strings().size(); };
  for (bool by_destructor : {false, true}) {
    SCOPED_TRACE(by_destructor ? "destructor" : "destroy");
    {  // the shared thumbnail images, painted by the first card, stay
      auto warm = make_card("warm");
      warm->thumbnail.show(cover_png());
    }
    test::settle(tk);
    const std::size_t commands_before = commands();
    const std::size_t images_before = tk.call("image", "names").to_strings().size();

    auto card = make_card();
    CardView v = running_view();
    v.busy = true;
    card->render(v);
    card->thumbnail.show(cover_png());
    test::settle(tk);
    ASSERT_EQ(animation_timers().size(), 1u);
    ASSERT_EQ(tk.call("image", "names").to_strings().size(), images_before + 1);
    ASSERT_GT(commands(), commands_before);

    if (by_destructor) {
      card.reset();
    } else {
      card->destroy();
      EXPECT_FALSE(card->frame.exists());
      card->render(running_view());  // ignored
      card->set_selected(true);      // ignored
    }
    EXPECT_FALSE(tk.window_exists(".card"));
    EXPECT_TRUE(tk.call("winfo", "children", ".").to_strings().empty());
    EXPECT_EQ(tk.call("image", "names").to_strings().size(), images_before);
    EXPECT_TRUE(animation_timers().empty());
    test::settle(tk);
    EXPECT_EQ(commands(), commands_before);
    card.reset();
    EXPECT_EQ(commands(), commands_before);
  }
  EXPECT_EQ(theme.images().size(), theme_images + 2);
  EXPECT_EQ(tk.call("image", "names").to_strings().size(), images.size() + 2);
}

TEST_F(JobCardTest, TextsFromWebPagesAreShownLiterally) {
  test::TempDir dir;
  const std::string marker = (dir / "marker").string();
  std::vector<std::string> texts;
  for (const auto& [name, raw] : test::kHostileTexts) {
    std::string t = raw;
    if (auto at = t.find("MARKER"); at != std::string::npos) t.replace(at, 6, marker);
    texts.push_back(t);
  }
  // Wide enough for every text unelided (and no wider than a small screen,
  // which a window manager would impose).
  root.wm_geometry("1200x300+0+0");

  // The lines, one text after the other on one card. The status line and the
  // rate share a row: each is shown beside a short other.
  auto card = make_card();
  test::settle(tk);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::string& t = texts[k];
    SCOPED_TRACE(test::kHostileTexts[k].first);
    CardView v = running_view();
    v.title = v.meta = v.status = t;
    v.rate = "1%";
    card->render(v);
    test::settle(tk);
    for (const ElidedLabel* label : {&card->title, &card->meta, &card->status}) {
      EXPECT_EQ(label->full_text(), t);
      EXPECT_EQ(text(label->window()), t);
    }
    v.status = "s";
    v.rate = t;
    card->render(v);
    EXPECT_EQ(text(card->rate), t);
  }

  // The hints, all at once on cards of their own (a hint opens after a
  // delay, and where its button lies does not matter).
  std::vector<std::unique_ptr<JobCard>> cards;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    cards.push_back(make_card("tip" + std::to_string(k)));
    CardView v = running_view();
    v.primary_tip = texts[k];
    cards.back()->render(v);
    EXPECT_EQ(cards.back()->primary_tip.text, texts[k]);
  }
  for (auto& c : cards) c->primary_button.event_generate("<Enter>");
  // Every hint with a text opens.
  ASSERT_TRUE(test::wait_until(tk, [&] {
    for (std::size_t k = 0; k < cards.size(); ++k)
      if (!texts[k].empty() && !hint_label(cards[k]->primary_button)) return false;
    return true;
  }));
  for (std::size_t k = 0; k < cards.size(); ++k) {
    SCOPED_TRACE(test::kHostileTexts[k].first);
    const std::optional<tk::Window> hint = hint_label(cards[k]->primary_button);
    EXPECT_EQ(hint.has_value(), !texts[k].empty());
    if (hint) {
      EXPECT_EQ(text(*hint), texts[k]);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(tk.var_exists("::pwned"));
}

}  // namespace
}  // namespace pelmora
