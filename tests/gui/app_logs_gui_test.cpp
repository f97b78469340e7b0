// The logs of the App: bounded rings, the log panel that follows new lines
// only from the bottom, the switch to the application log, fault reports.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "gui/app_test_support.h"
#include "support/hostile_texts.h"
#include "widgets/elided_label.h"

namespace pelmora {
namespace {

// Drives the log panel through the probe and compares three views of the same lines: a job's own
// ring, the application's ring and the Tk text widget that shows one of them. Each test starts
// with two stopped jobs, "job1" and "job2", and picks the log on display before it reads the
// widget back. Settings are written before the App is built on the interpreter. Teardown does not
// count dialogs as failures, since a fault report is expected to raise one.
class AppLogs : public testing::Test {
 protected:
  void SetUp() override {
    folders.write_settings();
    app = std::make_unique<App>(tk, folders.paths());
    dialogs = std::make_unique<test::Dialogs>(tk);
    ASSERT_TRUE(
        test::probe(*app).queue().add_job("https://a.example/1", test::probe(*app).settings().options));
    ASSERT_TRUE(
        test::probe(*app).queue().add_job("https://a.example/2", test::probe(*app).settings().options));
    // Stopped: removing one must not start the other.
    for (Job& j : test::probe(*app).jobs()) j.state = std::string(STOPPED);
    test::settle(tk);
  }
  void TearDown() override {
    dialogs.reset();
    app.reset();
  }
  Job& job(int n) { return *test::job_of(*app, n); }
  // Tk gives the position as "line.column" and stol stops at the dot. Each entry ends in a
  // newline, so "end-1c" lies on the empty line after the last one: 2000 one-line entries give
  // "2001.0", hence 2000, and an empty widget gives 0.
  long widget_lines() { return std::stol(test::probe(*app).log_text().call("index", "end-1c").str()) - 1; }
  std::string widget_text() { return test::probe(*app).log_text().call("get", "1.0", "end-1c").str(); }
  std::string title() { return test::probe(*app).log_title().full_text(); }
  // yview returns the visible part as two fractions of the whole text; the second reaches 1 when
  // the last line is in view.
  double view_end() { return test::probe(*app).log_text().call("yview").to_list().at(1).to_double(); }
  double view_start() { return test::probe(*app).log_text().call("yview").to_list().at(0).to_double(); }

  test::AppFolders folders;
  // Declared before the App and the dialogs, which are built on it, so that it is destroyed after
  // them.
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

TEST_F(AppLogs, AJobKeepsItsLast2000LinesAndSoDoesTheWidget) {
  test::probe(*app).log().select("job1");
  for (int i = 0; i < 2500; ++i) test::probe(*app).log().log_to_job(job(1), "line " + std::to_string(i));
  EXPECT_EQ(job(1).log.size(), LOG_LIMIT);
  EXPECT_EQ(job(1).log.entries().front(), "line 500");
  EXPECT_EQ(widget_lines(), 2000);
  EXPECT_TRUE(widget_text().starts_with("line 500\n"));
  // Lines of a job not on display go to its ring only.
  test::probe(*app).log().log_to_job(job(2), "other");
  EXPECT_EQ(widget_text().find("other"), std::string::npos);
  // Selecting a job refills the widget from that job's ring, so the line logged while it was off
  // display appears now.
  test::probe(*app).log().select("job2");
  EXPECT_EQ(widget_text(), "other\n");
  EXPECT_EQ(title(), "Журнал: https://a.example/2");
}

TEST_F(AppLogs, TheViewFollowsNewLinesOnlyFromTheBottom) {
  test::probe(*app).log().show_job_log(job(1));
  // The fractions of yview depend on the widget's height on screen, so it has to be mapped first.
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).log_text().mapped(); }));
  for (int i = 0; i < 200; ++i) test::probe(*app).log().log_to_job(job(1), "line " + std::to_string(i));
  test::settle(tk);
  EXPECT_GE(view_end(), 0.999);
  test::probe(*app).log_text().call("yview", "moveto", 0);
  test::probe(*app).log().log_to_job(job(1), "while scrolled up");
  test::settle(tk);
  EXPECT_EQ(view_start(), 0.0);
  test::probe(*app).log_text().call("yview", "moveto", 1);
  test::probe(*app).log().log_to_job(job(1), "at the bottom");
  test::settle(tk);
  EXPECT_GE(view_end(), 0.999);
}

TEST_F(AppLogs, DeletingTheSelectedJobSwitchesToTheApplicationLog) {
  test::probe(*app).log().append_app_log("program line");
  test::probe(*app).log().select("job2");
  test::probe(*app).log().log_to_job(job(2), "job line");
  test::probe(*app).queue().remove_job(job(1));  // another job: nothing changes
  EXPECT_EQ(title(), "Журнал: https://a.example/2");
  test::probe(*app).queue().remove_job(job(2));
  // No selected job means that the application log is on display.
  EXPECT_FALSE(test::probe(*app).log_job());
  EXPECT_EQ(title(), "Журнал программы");
  EXPECT_NE(widget_text().find("program line\n"), std::string::npos);
  EXPECT_EQ(widget_text().find("job line"), std::string::npos);
}

TEST_F(AppLogs, AFaultReportOfSeveralLinesIsOneEntry) {
  // Counted first, as the log may already hold lines; only the growth matters.
  const std::size_t before = test::probe(*app).app_log().size();
  // Thrown from a timer callback, the exception reaches the App through the event loop and not the
  // test body.
  tk.after(std::chrono::milliseconds(0), [] { throw std::runtime_error("first\nsecond"); });
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::probe(*app).app_log().size() > before && !dialogs->seen.empty(); }));
  EXPECT_EQ(test::probe(*app).app_log().size(), before + 1);
  EXPECT_NE(test::probe(*app).app_log().entries().back().find("first\nsecond"), std::string::npos);
}

TEST_F(AppLogs, HugeLinesAndBurstsStayBoundedAndLiteral) {
  // Under Wine a text widget with a line of a megabyte takes minutes to lay
  // out; the bounds are the same code on both systems.
  if (test::running_under_wine()) GTEST_SKIP() << "too slow under Wine";
  test::probe(*app).log().set_log_visible(true);
  test::probe(*app).log().append_app_log(std::string(1'000'000, 'x'));
  // These entries alone overfill the ring many times, so the megabyte line is pushed out too.
  for (int i = 0; i < 100'000; ++i) test::probe(*app).log().append_app_log("burst " + std::to_string(i));
  std::string tail;
  for (const auto& [name, text] : test::kHostileTexts) {
    test::probe(*app).log().append_app_log(text);
    tail += text + "\n";
  }
  // An upper bound, not an equality: one entry can span several widget lines, while the ring
  // counts entries.
  EXPECT_LE(widget_lines(), 2000);
  EXPECT_EQ(test::probe(*app).app_log().size(), LOG_LIMIT);
  EXPECT_TRUE(widget_text().ends_with(tail));
  EXPECT_FALSE(tk.var_exists("::pwned"));
}

}  // namespace
}  // namespace pelmora
