// A thousand downloads in the list under real input on a private display
// with a window manager: the keys and the wheel reach the last card, a
// selection outlives scrolling, and clearing the finished ones leaves cards
// in view. The downloads are run by a stand-in yt-dlp that never finishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "gui/app_test_support.h"
#include "support/desktop.h"
#include "support/png_histogram.h"
#include "support/screen_sampler.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int JOBS = 1000;

std::string link(int n) { return "https://example.com/watch/v" + std::to_string(n); }

class AppListInput : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::prepare_screen_sampling();
    desk_ = new test::PrivateDesktop(/*window_manager=*/true);
  }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }

  void SetUp() override {
    // The stand-in as yt-dlp: every download it is given hangs.
    fs::create_directories(bin());
    fs::copy_file(test::build_dir() / "tests" / "ytdlp_update_standin", bin() / "yt-dlp");
    test::write_file(bin() / "standin-download", "hang");
    folders.write_settings(2, "900x700+0+0");
    app = std::make_unique<App>(tk, folders.paths(bin()));
    dialogs = std::make_unique<test::Dialogs>(tk);
    ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).root().mapped(); }));
    test::settle(tk);
  }
  void TearDown() override {
    if (app) test::stop_all_jobs(*app);
    if (dialogs)
      for (const auto& d : dialogs->seen) ADD_FAILURE() << "unexpected dialog: " << d.message;
    dialogs.reset();
    app.reset();
  }

  fs::path bin() const { return folders.dir / "bin"; }
  CardList& list() { return test::probe(*app).list(); }
  double top() { return list().canvas.call("canvasy", 0).to_double(); }
  // Whether the view shows the end of the list. (The canvas keeps its view
  // on whole units of 24 pixels, so at the end it may reach a little past
  // the last row.)
  bool at_end() { return list().canvas.call("yview").to_list().at(1).to_double() >= 1.0; }

  void move_to(const tk::Window& w) {
    ASSERT_EQ(test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                             std::to_string(w.rooty() + w.height() / 2)}),
              0);
  }
  void click(const tk::Window& w) {
    move_to(w);
    ASSERT_EQ(test::xdotool({"click", "1"}), 0);
  }
  void key(const std::string& name, int times = 1) {
    ASSERT_EQ(
        test::xdotool({"key", "--clearmodifiers", "--delay", "0", "--repeat", std::to_string(times), name}),
        0);
  }
  // Wheel notches over the pointer's place: 4 towards the top, 5 down.
  void wheel(int button, int notches) {
    ASSERT_EQ(
        test::xdotool({"click", "--delay", "0", "--repeat", std::to_string(notches), std::to_string(button)}),
        0);
  }
  // Runs until every key and click sent so far has been handled: a marker
  // key sent last arrives after them.
  void input_done() {
    bool seen = false;
    tk.bind("all", "<KeyPress-F12>", {}, [&] { seen = true; });
    key("F12");
    EXPECT_TRUE(test::wait_until(
        tk, [&] { return seen; }, 30s));
    tk.call("bind", "all", "<KeyPress-F12>", "");
    test::settle(tk);
  }

  // Whether the card lies wholly inside the list's visible part.
  bool in_view(const JobCard* card) {
    if (!card || !card->frame.mapped()) return false;
    const tk::Window& canvas = list().canvas;
    return card->frame.rooty() >= canvas.rooty() &&
           card->frame.rooty() + card->frame.height() <= canvas.rooty() + canvas.height();
  }
  // The cards wholly in view, top to bottom, by their row.
  std::vector<std::size_t> rows_in_view() {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < list().rows(); ++row)
      if (in_view(list().card_of(row))) rows.push_back(row);
    return rows;
  }

  // The title line of `card` as the screen shows it: how many of its pixels
  // differ from its most common colour (its background), for text drawn.
  long drawn_title_pixels(const JobCard& card) {
    const tk::Window& title = card.title.window();
    const fs::path shot = folders.dir / "title.png";
    const std::string crop = std::to_string(title.width()) + "x" + std::to_string(title.height()) + "+" +
                             std::to_string(title.rootx()) + "+" + std::to_string(title.rooty());
    if (test::run({test::require_tool("import").string(), "-window", "root", "-crop", crop, "+repage",
                   shot.string()}) != 0)
      return -1;
    const auto counts = test::histogram(shot.string());
    long total = 0, most = 0;
    for (const auto& [colour, n] : counts) {
      total += n;
      most = std::max(most, n);
    }
    return total - most;
  }

  static inline test::PrivateDesktop* desk_ = nullptr;
  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

// Fifty links added at once, with a click: the screen, watched all the
// while at the right end of the list, never shows a card under the scroll
// bar's place or an unpainted block there: every picture holds only the
// colours that the finished list shows there (the background, the bar).
TEST_F(AppListInput, FiftyLinksAddedShowNoHalfLaidOutList) {
  std::string text;
  for (int i = 1; i <= 50; ++i) text += link(i) + "\n";
  test::put_links(*app, text);
  // The field grows to its most lines first; adding empties it again, and
  // the list then moves up into the space it leaves: the part of the list
  // watched is where the list is both before and after.
  test::settle(tk);
  const tk::Window& frame = list().frame;
  const test::ScreenSampler::Area area{frame.rootx() + frame.width() - 60, frame.rooty(), 60, frame.height()};
  test::ScreenSampler sampler(area);
  ASSERT_TRUE(test::wait_until(tk, [&] { return sampler.taken() > 0; }));
  click(test::probe(*app).download_button());
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).jobs().size() == 50u; }));
  ASSERT_TRUE(test::wait_until(tk, [&] { return list().scrollbar.mapped() && in_view(list().card_of(49)); }));
  test::settle(tk);
  // Two more pictures of the finished list.
  const std::size_t done = sampler.taken();
  ASSERT_TRUE(test::wait_until(tk, [&] { return sampler.taken() >= done + 2; }));
  std::size_t taken = 0;
  const std::vector<test::ScreenSampler::Picture> pictures = sampler.stop(&taken);
  ASSERT_FALSE(pictures.empty());
  // The columns right of the list's canvas: the bar's, with its gap.
  const int from = list().canvas.rootx() + list().canvas.width() - area.x;
  ASSERT_GT(from, 0);
  ASSERT_LT(from, area.width);
  const auto colours = [&](const test::ScreenSampler::Picture& p) {
    std::set<std::uint32_t> seen;
    for (int y = 0; y < area.height; ++y)
      for (int x = from; x < area.width; ++x) seen.insert(p[static_cast<std::size_t>(y * area.width + x)]);
    return seen;
  };
  const std::set<std::uint32_t> finished = colours(pictures.back());
  EXPECT_GT(finished.size(), 1u);  // the bar is drawn
  int wrong = 0;
  for (const auto& picture : pictures) {
    for (std::uint32_t c : colours(picture)) {
      if (!finished.contains(c)) {
        ++wrong;
        ADD_FAILURE() << "a picture shows colour " << std::hex << c << " where the bar stands";
        break;
      }
    }
    if (wrong >= 3) break;
  }
  RecordProperty("pictures", static_cast<int>(taken));
}

TEST_F(AppListInput, AThousandJobsScrollByKeysAndWheelAndClearingKeepsCardsInView) {
  std::string text;
  for (int i = 1; i <= JOBS; ++i) text += link(i) + "\n";
  test::put_links(*app, text);
  click(test::probe(*app).download_button());
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::probe(*app).jobs().size() == JOBS; }, 60s));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::job_of(*app, 2)->state == RUNNING; }, 30s));
  test::settle(tk);

  // Adding scrolled to the end: the last card is in view.
  EXPECT_TRUE(at_end());
  EXPECT_TRUE(in_view(list().card_of(JOBS - 1)));

  // A click on a card selects it and gives the list the keyboard focus.
  const std::vector<std::size_t> shown = rows_in_view();
  ASSERT_FALSE(shown.empty());
  const std::size_t chosen = shown.front();
  click(list().card_of(chosen)->title.window());
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::probe(*app).log_job() == "job" + std::to_string(chosen + 1); }));
  EXPECT_EQ(tk.call("focus").str(), list().canvas.path());

  // Home goes to the first card; the wheel moves two units of 24 pixels a
  // notch, down and up; Page Down moves a screen; End goes to the last card.
  key("Home");
  input_done();
  EXPECT_EQ(top(), 0);
  ASSERT_TRUE(in_view(list().card_of(0)));
  EXPECT_EQ(list().card_of(0)->title.full_text(), link(1));
  move_to(list().card_of(0)->title.window());
  wheel(5, 5);
  input_done();
  EXPECT_EQ(top(), 5 * 2 * 24);
  wheel(4, 2);
  input_done();
  EXPECT_EQ(top(), 3 * 2 * 24);
  const double before_page = top();
  key("Next", 3);
  input_done();
  EXPECT_GT(top(), before_page + 2 * list().canvas.height());
  // Page after page to the end of the thousand.
  key("Next", 2 * JOBS * list().pitch() / list().canvas.height());
  input_done();
  EXPECT_TRUE(at_end());
  const double end = top();
  key("Home");
  key("End");
  input_done();
  EXPECT_EQ(top(), end);
  wheel(4, 1);
  input_done();
  EXPECT_EQ(top(), end - 2 * 24);
  wheel(5, 3);
  input_done();
  EXPECT_EQ(top(), end);

  // The last card shows its title, on the screen.
  const JobCard* last = list().card_of(JOBS - 1);
  ASSERT_TRUE(in_view(last));
  EXPECT_EQ(last->title.full_text(), link(JOBS));
  EXPECT_EQ(test::probe(*app).jobs().at(JOBS - 1).card, last);
  EXPECT_GT(drawn_title_pixels(*last), 50);

  // The selected job scrolled out of view and back is still selected, and
  // no other card shows as selected.
  ASSERT_TRUE(in_view(list().card_of(chosen)));
  EXPECT_EQ(list().card_of(chosen)->frame.cget("-style").str(), "CardSelected.TFrame");
  for (std::size_t row : rows_in_view()) {
    if (row != chosen) {
      EXPECT_EQ(list().card_of(row)->frame.cget("-style").str(), "Card.TFrame") << row;
    }
  }

  // All but the two running ones and every hundredth finish; the view is
  // at the end, far below where the remaining cards will be.
  for (Job& job : test::probe(*app).jobs())
    if (job.state == QUEUED && job.iid.size() >= 3 && !job.iid.ends_with("00")) job.state = std::string(DONE);
  test::probe(*app).queue().after_queue_change();
  click(test::probe(*app).clear_button());
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::probe(*app).jobs().size() == 12; }, 30s));
  input_done();
  // The view went up with the end of the list: the last of the remaining
  // twelve at its bottom, each card showing its own job.
  const std::vector<std::size_t> left = rows_in_view();
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(left.back(), 11u);
  EXPECT_TRUE(at_end());
  for (std::size_t row : left) {
    const Job& job = test::probe(*app).jobs().at(row);
    EXPECT_EQ(list().card_of(row)->title.full_text(), job.url);
    EXPECT_EQ(job.card, list().card_of(row));
  }
  EXPECT_GT(drawn_title_pixels(*list().card_of(left.front())), 50);
}

}  // namespace
}  // namespace pelmora
