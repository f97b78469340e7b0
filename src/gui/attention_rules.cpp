/*
 * Turns job states and copied texts into the words and links to show. batch_outcome counts the
 * jobs and batch_notice words the counts or declines; offered_links filters a text and offer_text
 * words what is left. CopyFilter alone keeps state between calls: the last text it was given.
 */
#include "gui/attention_rules.h"

#include <algorithm>
#include <string>

#include "engine/links.h"
#include "gui/job.h"

namespace pelmora {

BatchOutcome batch_outcome(const JobTable& jobs) {
  BatchOutcome outcome;
  for (const Job& job : jobs) {
    if (!job.in_batch) continue;
    // A job in another state adds to neither count: 2 done, 1 failed and 1 stopped give done 2,
    // failed 1.
    if (job.state == DONE) ++outcome.done;
    if (job.state == FAILED) ++outcome.failed;
  }
  return outcome;
}

std::optional<DesktopNoticeText> batch_notice(const BatchOutcome& outcome, bool window_in_front,
                                              bool enabled) {
  if (!enabled || window_in_front || outcome.done + outcome.failed == 0) return std::nullopt;
  DesktopNoticeText notice{.summary = std::string(BATCH_DONE_SUMMARY)};
  if (outcome.done == 0)
    notice.body = "Ни одна загрузка не удалась: " + std::to_string(outcome.failed);
  else if (outcome.failed == 0)
    notice.body = "Готово: " + std::to_string(outcome.done);
  else
    notice.body =
        "Готово: " + std::to_string(outcome.done) + " · с ошибками: " + std::to_string(outcome.failed);
  return notice;
}

std::vector<std::string> offered_links(const JobTable& jobs, std::string_view text) {
  std::vector<std::string> links = extract_urls(text);
  // The match is on the exact string, so a different spelling of a job's address is still offered.
  std::erase_if(links, [&](const std::string& url) {
    return std::any_of(jobs.begin(), jobs.end(), [&](const Job& job) { return job.url == url; });
  });
  return links;
}

OfferText offer_text(const std::vector<std::string>& links) {
  if (links.size() == 1) {
    std::string site = site_name(links.front());
    return {.message = "Скопирована ссылка: " + (site.empty() ? links.front() : site), .button = "Скачать"};
  }
  return {.message = "Скопировано ссылок: " + std::to_string(links.size()), .button = "Скачать все"};
}

bool CopyFilter::take(std::string_view text, bool own) {
  // Compared before last_ is overwritten. From other programs, A, B, A is taken three times, while
  // A, A is taken once.
  const bool repeated = last_ && *last_ == text;
  last_ = std::string(text);
  return !own && !repeated;
}

}  // namespace pelmora
