// The list of cards at scale: however long the queue, only the cards in and
// near the view are windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/app_test_support.h"

namespace pelmora {
namespace {

class AppList : public testing::Test {
 protected:
  void SetUp() override {
    folders.write_settings();
    app = std::make_unique<App>(tk, folders.paths());
    dialogs = std::make_unique<test::Dialogs>(tk);
    ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).root().mapped(); }));
    test::probe(*app).updating() = true;  // the queue holds still: cards only
    test::settle(tk);
  }
  void TearDown() override {
    if (dialogs)
      for (const auto& d : dialogs->seen) ADD_FAILURE() << "unexpected dialog: " << d.message;
    dialogs.reset();
    app.reset();
  }

  // Jobs `first` to `last` added as one paste adds them.
  void add(int first, int last) {
    for (int i = first; i <= last; ++i)
      ASSERT_TRUE(test::probe(*app).queue().add_job("https://example.com/v" + std::to_string(i),
                                                    test::probe(*app).settings().options));
    test::probe(*app).queue().after_queue_change();
    test::probe(*app).list().scroll_to_end();
    test::settle(tk);
  }
  // The windows under `path`, at every depth, as Tk lists them.
  long windows_under(const std::string& path) {
    long n = 0;
    for (const std::string& child : tk.call("winfo", "children", path).to_strings())
      n += 1 + windows_under(child);
    return n;
  }

  // The bars of the progress bar animations under way.
  std::vector<std::string> animated_bars() {
    std::vector<std::string> bars;
    for (const std::string& id : tk.call("after", "info").to_strings()) {
      // A script such as "ttk::progressbar::Autoincrement .bar 40 1".
      const std::vector<std::string> script = tk.call("after", "info", id).to_list().at(0).to_strings();
      if (script.size() >= 2 && script[0].ends_with("Autoincrement")) bars.push_back(script[1]);
    }
    return bars;
  }

  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

TEST_F(AppList, ItsWindowsStayBoundedAsTheQueueGrowsFromTenToAThousand) {
  CardList& list = test::probe(*app).list();
  add(1, 10);
  const long app_at_10 = windows_under(".");
  const long list_at_10 = windows_under(list.frame.path());
  add(11, 100);
  const long app_at_100 = windows_under(".");
  add(101, 1000);
  const long app_at_1000 = windows_under(".");
  const long list_at_1000 = windows_under(list.frame.path());

  // The last 900 jobs brought at most one card: at the end of the list the
  // view may sit up to one wheel unit past the last row, so one row more or
  // less is partly in view, depending on the fonts' heights (Wine's differ).
  // The 90 before them brought at most the cards of three screens: the view
  // and one screen above and below it.
  const long per_card = 1 + windows_under(list.card_of(999)->frame.path());
  EXPECT_LE(app_at_1000, app_at_100 + per_card);
  const long screens = 3 * (list.canvas.height() / list.pitch() + 2);
  EXPECT_LE(list_at_1000, list_at_10 + screens * per_card);
  EXPECT_EQ(app_at_1000 - list_at_1000, app_at_10 - list_at_10);

  // Moving through the whole list, twice: the second time makes no window,
  // and every place shows its cards.
  long peak = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int step = 0; step <= 20; ++step) {
      list.canvas.call("yview", "moveto", step / 20.0);
      test::settle(tk);
      SCOPED_TRACE(step);
      if (pass == 0)
        peak = std::max(peak, windows_under("."));
      else
        EXPECT_EQ(windows_under("."), peak);
      const auto top = static_cast<std::size_t>(list.canvas.call("canvasy", 0).to_double() / list.pitch());
      ASSERT_LT(top, 1000u);
      ASSERT_NE(list.card_of(top), nullptr);
      EXPECT_EQ(list.card_of(top)->title.full_text(), "https://example.com/v" + std::to_string(top + 1));
    }
  }
  EXPECT_LE(peak - app_at_10, screens * per_card);
  EXPECT_LE(static_cast<long>(list.pool_size()), screens);
  EXPECT_EQ(test::probe(*app).jobs().size(), 1000u);
}

// A running job whose progress is not known yet has a bar that steps by
// itself. A card taken out of use stops it: it would step on out of sight.
TEST_F(AppList, ACardTakenOutOfUseStopsItsBarsAnimation) {
  // Two cards: both in view, so the one taken out of use is not needed for
  // another row.
  add(1, 2);
  Job& last = test::probe(*app).jobs().at(1);
  last.state = std::string(RUNNING);
  test::probe(*app).queue().refresh_row(last);
  ASSERT_NE(last.card, nullptr);
  const JobCard& card = *last.card;
  EXPECT_EQ(animated_bars(), std::vector<std::string>{card.bar.path()});

  // Removed (it has no process to wait for), it leaves its card without a
  // row.
  test::probe(*app).queue().remove_job(last);
  test::settle(tk);
  EXPECT_FALSE(card.frame.mapped());
  EXPECT_EQ(animated_bars(), std::vector<std::string>{});
}

}  // namespace
}  // namespace pelmora
