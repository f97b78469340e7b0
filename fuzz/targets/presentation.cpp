/*
 * Builds a table of jobs from the input's lines and checks the values computed for each job's card
 * and for the whole queue. parse fills a Parsed with the jobs and two flags; check_card and
 * check_summary then derive from that state what the results must satisfy. Each calls its function
 * twice on the same state, so an answer that varies between calls fails. Output lines go through
 * the engine's Progress, so fractions come from its parser and are not set by hand.
 */
#include "gui/presentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "engine/links.h"
#include "fuzz/fuzz.h"
#include "platform/utf8.h"
#include "theme/theme.h"

namespace pelmora::fuzz {
namespace {

constexpr std::array<std::string_view, 5> STATES = {QUEUED, RUNNING, STOPPED, DONE, FAILED};
constexpr std::array<std::string_view, 5> BAR_STYLES = {
    "Horizontal.TProgressbar", "Process.Horizontal.TProgressbar", "Done.Horizontal.TProgressbar",
    "Failed.Horizontal.TProgressbar", "Stopped.Horizontal.TProgressbar"};

bool starts_with_whole_percent(std::string_view text) {
  const size_t sign = text.find('%');
  if (sign == 0 || sign == std::string_view::npos) return false;
  const std::string_view number = text.substr(0, sign);
  // The cap of three digits comes before std::stoi, so a long run of digits cannot overflow it.
  // "100%" passes, "1000%" fails here and "101%" fails the range below.
  if (number.find_first_not_of("0123456789") != std::string_view::npos || number.size() > 3) return false;
  const int value = std::stoi(std::string(number));
  return value >= 0 && value <= 100;
}

// The words after a directive, up to the end of the line.
std::string_view rest(std::string_view line, std::string_view directive) {
  // substr throws when it starts past the end; the minimum makes a shorter line give an empty text
  // instead.
  return line.substr(std::min(line.size(), directive.size()));
}

// "@job STATE QUALITY LINK" starts a job; "@hint TEXT" sets its error hint;
// "@removing" marks a running job as removed; "@ytdlp" and "@updating" set
// the summary's two flags; every other line is yt-dlp output for the
// current job. Texts pass through to_valid_utf8 first, as the program's
// reader makes them.
struct Parsed {
  JobTable jobs;
  bool ytdlp_found = false;
  bool updating = false;
};

std::unique_ptr<Parsed> parse(std::string_view text) {
  auto parsed = std::make_unique<Parsed>();
  // Points into the table, which owns the job, and is set anew by each "@job" taken. While it is
  // null, hints, removals and output lines are dropped, but the two flags still work.
  Job* job = nullptr;
  long long n = 0;
  // With <= the text after the last newline gets its turn even when empty; start then passes the
  // size and the loop ends.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = platform::to_valid_utf8(text.substr(start, end - start));
    start = end + 1;
    const std::string_view view = line;
    // At most 64 jobs are made. A later "@job" line matches no other directive and reaches the
    // last branch, where it is fed to the current job as output.
    if (view.starts_with("@job ") && n < 64) {
      const std::string_view args = rest(view, "@job ");
      const size_t a = args.find(' ');
      const std::string_view state = args.substr(0, a);
      // For "S Q L" this is first "Q L", and the next blank splits it into quality "Q" and link
      // "L". With a state alone, the quality is "best" and the link stays empty.
      std::string_view quality = a == std::string_view::npos ? "best" : args.substr(a + 1);
      std::string_view url;
      if (const size_t b = quality.find(' '); b != std::string_view::npos) {
        url = quality.substr(b + 1);
        quality = quality.substr(0, b);
      }
      Options options;
      options.quality = std::string(quality);
      auto made = std::make_unique<Job>(job_iid(++n), std::string(url), options);
      // The job's Progress gets the token that the input's machine-readable lines carry, so that
      // it can take them as the run's own.
      made->progress = Progress(std::string(TOKEN));
      const auto known = std::find(STATES.begin(), STATES.end(), state);
      // An unknown state becomes QUEUED, so the checks below meet only the five states of the
      // list.
      made->state = known != STATES.end() ? std::string(*known) : std::string(QUEUED);
      job = &parsed->jobs.add(std::move(made));
    } else if (view.starts_with("@hint ") && job) {
      job->hint = std::string(rest(view, "@hint "));
    } else if (view == "@removing" && job && job->state == RUNNING) {
      job->removing = true;
    } else if (view == "@ytdlp") {
      parsed->ytdlp_found = true;
    } else if (view == "@updating") {
      parsed->updating = true;
    } else if (job) {
      job->progress.feed(view);
    }
  }
  return parsed;
}

void check_card(const Job& job) {
  const CardValues card = card_values(job);
  check(card == card_values(job), "the same job gives other values");
  for (const std::string* text : {&card.title, &card.meta, &card.status, &card.rate, &card.primary_tip})
    check(platform::is_valid_utf8(*text), "a text that is not UTF-8");
  // A job without a link may have an empty title; this only binds jobs that have one.
  check(!job.url.empty() ? !card.title.empty() : true, "no title for a job with a link");
  check(card.meta.starts_with(site_name(job.url)), "the second line does not begin with the site");
  // Only a failed job may have an empty status line.
  check(job.state == FAILED || !card.status.empty(), "an empty status line");

  check(std::isfinite(card.percent) && card.percent >= 0 && card.percent <= 100,
        "a percent outside 0 to 100");
  // The bar is full for both endings, even if the last fraction read was lower or there was none.
  if (job.state == DONE || job.state == FAILED) check(card.percent == 100, "an ended job's bar not full");
  // A running job without a known fraction must be busy, and no other job may be.
  check(card.busy == (job.state == RUNNING && !job.progress.fraction), "the bar runs on its own wrongly");

  const bool has_rate = (job.state == RUNNING || job.state == STOPPED) && job.progress.fraction.has_value();
  // Both sides are booleans, so this demands a rate text exactly when has_rate holds, and none
  // otherwise.
  check(card.rate.empty() != has_rate, "a rate shown or hidden wrongly");
  check(card.rate.empty() || starts_with_whole_percent(card.rate),
        "a rate that does not begin with a percent");
  if (job.state == STOPPED)
    check(card.rate.find(" · ") == std::string::npos, "a stopped job shows its speed");

  const std::string_view colour = card.status_color;
  check(colour == DANGER || colour == ACCENT || colour == SUCCESS || colour == TEXT_2,
        "a colour off the palette");
  // Comparing the two conditions checks both directions: a failed job must have this colour, and
  // no other job may.
  check((job.state == FAILED) == (colour == DANGER), "failure and its colour disagree");
  check(std::find(BAR_STYLES.begin(), BAR_STYLES.end(), card.bar_style) != BAR_STYLES.end(),
        "an unknown bar style");

  // Icon and tip are compared as a pair, because ICON_PLAY serves both "Продолжить" and "Открыть
  // файл" and only the tip tells them apart.
  const PrimaryAction action{card.primary_icon, card.primary_tip};
  const bool active = job.state == RUNNING || job.state == QUEUED;
  check(active == (action == PrimaryAction{std::string(ICON_PAUSE), "Остановить"}), "a stop button wrongly");
  check((job.state == STOPPED) == (action == PrimaryAction{std::string(ICON_PLAY), "Продолжить"}),
        "a continue button wrongly");
  // The first two conditions leave only DONE and FAILED to be checked here.
  check(active || job.state == STOPPED || action == PrimaryAction{std::string(ICON_RETRY), "Повторить"} ||
            action == PrimaryAction{std::string(ICON_PLAY), "Открыть файл"},
        "an ended job's button is neither retry nor open");
}

void check_summary(const Parsed& parsed) {
  const QueueSummary summary = queue_summary(parsed.jobs, parsed.ytdlp_found, parsed.updating);
  check(summary == queue_summary(parsed.jobs, parsed.ytdlp_found, parsed.updating),
        "the same jobs give another summary");
  long long active = 0, done = 0;
  for (const Job& job : parsed.jobs) {
    // Each comparison adds 0 or 1. Queued jobs count as active, so one waiting job is enough to
    // require a total.
    active += job.state == RUNNING || job.state == QUEUED;
    done += job.state == DONE;
  }
  check(summary.percent.has_value() == (active > 0), "the total bar shown or hidden wrongly");
  if (summary.percent) {
    check(std::isfinite(*summary.percent) && *summary.percent >= 0 && *summary.percent <= 100,
          "a total outside 0 to 100");
    // "42% · Pelmora" meets both conditions with the same percent sign.
    check(starts_with_whole_percent(summary.window_title) && summary.window_title.ends_with("% · Pelmora"),
          "a window title of another form");
  } else {
    check(summary.window_title == "Pelmora", "a title with nothing active");
  }
  // Only DONE jobs enable clearing; failed or stopped ones alone must leave it disabled.
  check(summary.clear_enabled == (done > 0), "the clear button enabled wrongly");
  check(summary.update_enabled == (parsed.ytdlp_found && !parsed.updating),
        "the update button enabled wrongly");
  check(platform::is_valid_utf8(summary.line), "a summary line that is not UTF-8");
  // Every state is counted, stopped jobs too ("Остановлено N"): the line is
  // empty only when no job is in any of them.
  check(summary.line.empty() == std::none_of(parsed.jobs.begin(), parsed.jobs.end(),
                                             [](const Job& job) {
                                               // For an empty table none_of is true, so the line
                                               // must then be empty. A state added to the program
                                               // belongs in this list and in STATES.
                                               return job.state == RUNNING || job.state == QUEUED ||
                                                      job.state == DONE || job.state == FAILED ||
                                                      job.state == STOPPED;
                                             }),
        "a summary line shown or hidden wrongly");
}

}  // namespace

void presentation(Data data) {
  // The result owns the jobs, so it must stay alive through both checks.
  const std::unique_ptr<Parsed> parsed = parse(text_of(data));
  for (const Job& job : parsed->jobs) check_card(job);
  check_summary(*parsed);
}

}  // namespace pelmora::fuzz
