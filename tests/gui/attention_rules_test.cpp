#include "gui/attention_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/queue_rules.h"

namespace pelmora {
namespace {

Job& add(JobTable& jobs, std::string_view state, const std::string& url) {
  Options o;
  o.folder = "/downloads";
  Job& job = jobs.add(std::make_unique<Job>(job_iid(static_cast<long long>(jobs.size()) + 1), url, o));
  job.state = state;
  return job;
}

// A batch ends once; its notice counts the jobs of that batch alone, and a
// batch without a finished job tells nothing.
TEST(BatchNotice, OneNoticePerBatchCountingOnlyItsJobs) {
  JobTable jobs;
  long long left = 0;
  add(jobs, DONE, "https://a.example/1");
  add(jobs, FAILED, "https://a.example/2");
  add(jobs, DONE, "https://a.example/3");
  ASSERT_EQ(batch_outcome(jobs), (BatchOutcome{.done = 2, .failed = 1}));
  ASSERT_TRUE(end_batch_if_idle(jobs, left));
  // The same jobs after the end of their batch belong to none.
  EXPECT_EQ(batch_outcome(jobs), BatchOutcome{});
  EXPECT_EQ(batch_notice(batch_outcome(jobs), false, true), std::nullopt);

  // The next batch: one more job, which failed; the earlier ones stay out.
  add(jobs, FAILED, "https://a.example/4");
  EXPECT_EQ(batch_outcome(jobs), (BatchOutcome{.done = 0, .failed = 1}));
  // A stopped or queued job is no outcome.
  add(jobs, STOPPED, "https://a.example/5");
  EXPECT_EQ(batch_outcome(jobs), (BatchOutcome{.done = 0, .failed = 1}));
}

TEST(BatchNotice, TextsAndWhenNothingIsSaid) {
  struct Case {
    BatchOutcome outcome;
    bool in_front, enabled;
    std::optional<std::string> body;
  };
  const Case table[] = {
      {{.done = 5, .failed = 1}, false, true, "Готово: 5 · с ошибками: 1"},
      {{.done = 3, .failed = 0}, false, true, "Готово: 3"},
      {{.done = 0, .failed = 3}, false, true, "Ни одна загрузка не удалась: 3"},
      {{.done = 3, .failed = 0}, true, true, std::nullopt},    // the user sees the window
      {{.done = 3, .failed = 0}, false, false, std::nullopt},  // notices are off
      {{.done = 0, .failed = 0}, false, true, std::nullopt},   // everything stopped or removed
  };
  for (const Case& c : table) {
    const auto notice = batch_notice(c.outcome, c.in_front, c.enabled);
    ASSERT_EQ(notice.has_value(), c.body.has_value()) << c.outcome.done << "/" << c.outcome.failed;
    if (!notice) continue;
    EXPECT_EQ(notice->summary, "Загрузки завершены");
    EXPECT_EQ(notice->body, *c.body);
  }
}

TEST(CopiedLinks, OfferedLinksLeaveOutTheQueuedOnes) {
  JobTable jobs;
  add(jobs, DONE, "https://www.youtube.com/watch?v=1");
  add(jobs, RUNNING, "https://example.com/a");
  EXPECT_EQ(offered_links(jobs, "смотри https://www.youtube.com/watch?v=1 и example.com/b, example.com/a"),
            (std::vector<std::string>{"https://example.com/b"}));
  EXPECT_TRUE(offered_links(jobs, "просто текст").empty());
  EXPECT_TRUE(offered_links(jobs, "https://example.com/a").empty());
}

TEST(CopiedLinks, BarTexts) {
  EXPECT_EQ(offer_text({"https://www.youtube.com/watch?v=1"}),
            (OfferText{"Скопирована ссылка: youtube.com", "Скачать"}));
  EXPECT_EQ(offer_text({"https://a.example/1", "https://b.example/2", "https://c.example/3"}),
            (OfferText{"Скопировано ссылок: 3", "Скачать все"}));
  // A link whose host cannot be read is shown as it is.
  EXPECT_EQ(offer_text({"https://[abc/x"}).message, "Скопирована ссылка: https://[abc/x");
}

TEST(CopiedLinks, FilterSkipsOwnCopiesAndRepeats) {
  CopyFilter filter;
  struct Step {
    const char* text;
    bool own, offered;
  };
  const Step steps[] = {
      {"https://a.example/1", false, true},  {"https://a.example/1", false, false},  // the same text again
      {"https://b.example/2", true, false},                                          // the program's own copy
      {"https://b.example/2", false, false},  // ... then the same from elsewhere
      {"https://a.example/1", false, true},   // not in a row any more
  };
  for (const Step& s : steps) EXPECT_EQ(filter.take(s.text, s.own), s.offered) << s.text << " own " << s.own;
}

}  // namespace
}  // namespace pelmora
