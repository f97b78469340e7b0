/*
 * Turns a job's state, progress, hint and flags into the texts, colours, style names and buttons
 * of its card, and a table of jobs into counts and one summary. card_values gathers the per-job
 * rules into a single value, while count_jobs produces the counts that queue_summary turns into
 * the header line, the batch percentage and the window title. The functions take jobs as const and
 * keep nothing between calls. Most rules are chains of early returns, so the order of the tests is
 * part of their meaning. Colour, bar style and first button each ask primary_command about a
 * failed playlist link, which keeps the three in agreement.
 */
#include "gui/presentation.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/format.h"
#include "engine/links.h"
#include "gui/queue_rules.h"
#include "theme/theme.h"

namespace pelmora {
namespace {

constexpr std::string_view SEP = " · ";

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += SEP;
    out += parts[i];
  }
  return out;
}

// A percentage as a whole number, halves to the even neighbour (the default
// rounding mode of nearbyint).
std::string whole_percent(double percent) {
  // The cast drops the decimals that to_string would print for a double: 12.5 becomes "12%" and
  // 13.5 becomes "14%".
  return std::to_string(static_cast<long long>(std::nearbyint(percent))) + "%";
}

}  // namespace

// For an unknown key the result views the caller's own characters, so it must not outlive them;
// meta_text copies it into a string at once.
std::string_view quality_on_card(std::string_view quality) {
  for (const auto& [key, label] : QUALITIES_ON_CARD)
    if (key == quality) return label;
  return quality;
}

std::string meta_text(const Job& job) {
  const Progress& p = job.progress;
  std::vector<std::string> parts{site_name(job.url)};
  if (p.uploader && !p.uploader->empty()) parts.push_back(*p.uploader);
  // A formatted value can be empty only for input yt-dlp never sends (a
  // negative duration, say); such a value is left out rather than shown as
  // an empty part.
  if (p.duration && *p.duration != 0) {
    if (std::string time = format_eta(p.duration); !time.empty()) parts.push_back(std::move(time));
  }
  // A height of 0 counts as unknown. An audio job shows its quality label even when a height has
  // been reported.
  if (p.height && *p.height != 0 && !job.options.is_audio())
    parts.push_back(std::to_string(*p.height) + "p");
  else
    parts.emplace_back(quality_on_card(job.options.quality));
  if (p.size && *p.size != 0) {
    if (std::string size = format_bytes(p.size); !size.empty()) parts.push_back(std::move(size));
  }
  return join(parts);
}

std::string rate_text(const Job& job) {
  const Progress& p = job.progress;
  const bool running = job.state == RUNNING;
  // Without a fraction there is no text at all, even if a speed or a remaining time is already
  // known.
  if ((!running && job.state != STOPPED) || !p.fraction) return {};
  std::vector<std::string> parts{whole_percent(*p.fraction * 100)};
  if (running && p.speed && *p.speed != 0) {
    if (std::string speed = format_speed(p.speed); !speed.empty()) parts.push_back(std::move(speed));
  }
  // Unlike the speed, a remaining time of 0 is not filtered out here; it is dropped only if
  // format_eta returns nothing for it.
  if (running && p.eta) {
    if (std::string eta = format_eta(p.eta); !eta.empty()) parts.push_back("осталось " + eta);
  }
  return join(parts);
}

std::string status_text(const Job& job) {
  const Progress& p = job.progress;
  // These three tests come before the state because a job being removed or stopped stays RUNNING
  // until its process has exited. Removal goes first: deleting a running job also requests a stop,
  // and the card should then name the deletion.
  if (job.removing) return "Удаление…";
  if (job.stop_requested()) return "Остановка…";
  if (job.moving) return "Перенос скачанной части в новую папку…";
  if (job.state == QUEUED) return "В очереди";
  if (job.state == STOPPED) return job.hint.empty() ? "Остановлено" : job.hint;
  if (job.state == FAILED) return job.hint;
  if (job.state == DONE) {
    if (!p.errors.empty()) return "Готово, ошибок: " + std::to_string(p.errors.size()) + ". " + job.hint;
    // A note on a file that did come (saved in another format than named).
    if (!job.hint.empty()) return "Готово. " + job.hint;
    // Applies only when the run fetched nothing new; if something was downloaded as well, the file
    // count or the plain text below is used.
    if (p.already_downloaded && !p.downloaded_something) return "Уже было скачано";
    if (p.files.size() > 1) return "Готово, файлов: " + std::to_string(p.files.size());
    return "Готово";
  }
  // In a playlist the position, and the current item's title once known
  // (the card's title is the playlist's).
  std::string position;
  // The position carries its own leading space, so it can be appended straight to the verb and
  // stays empty for a single item.
  if (p.items > 1) {
    position = " " + std::to_string(p.item) + " из " + std::to_string(p.items);
    if (p.title && !p.title->empty() && p.playlist_title && !p.playlist_title->empty())
      position += std::string(SEP) + *p.title;
  }
  // Silence outranks both the retry note and the phase. Only post-processing keeps the position
  // here; for 130 silent seconds the text holds that time as format_eta writes it.
  if (job.silent_seconds) {
    const std::string silent = format_eta(static_cast<double>(*job.silent_seconds));
    return p.phase == "process" ? "Обработка" + position + "… " + silent : "Нет ответа " + silent;
  }
  if (p.retry) return "Нет ответа от сервера, повтор " + *p.retry;
  if (p.phase == "process") return "Обработка" + position + "…";
  if (p.phase == "download") return "Загрузка" + position;
  return "Получение данных" + position + "…";
}

std::string_view status_color(const Job& job) {
  // A link that is only a playlist failed at nothing: it waits for a choice.
  if (job.state == FAILED) return primary_command(job) == PrimaryCommand::whole_playlist ? ACCENT : DANGER;
  // Needs both no errors and no hint: a file that arrived with a note is shown in the accent
  // colour.
  if (job.state == DONE) return job.progress.errors.empty() && job.hint.empty() ? SUCCESS : ACCENT;
  if (job.state == RUNNING && (job.progress.retry || job.silent_seconds)) return ACCENT;
  if (job.state == STOPPED && !job.hint.empty()) return ACCENT;
  return TEXT_2;
}

std::string_view bar_style(const Job& job) {
  if (job.state == DONE) return "Done.Horizontal.TProgressbar";
  // A failed link that only awaits the choice of its playlist gets the bar of a stopped job
  // instead of the failure bar.
  if (job.state == FAILED)
    return primary_command(job) == PrimaryCommand::whole_playlist ? "Stopped.Horizontal.TProgressbar"
                                                                  : "Failed.Horizontal.TProgressbar";
  if (job.state == STOPPED) return "Stopped.Horizontal.TProgressbar";
  if (job.state == RUNNING && job.progress.phase == "process") return "Process.Horizontal.TProgressbar";
  return "Horizontal.TProgressbar";
}

PrimaryAction primary_action(const Job& job) {
  if (job.state == RUNNING || job.state == QUEUED) return {ICON_PAUSE, "Остановить"};
  if (job.state == STOPPED) return {ICON_PLAY, "Продолжить"};
  // Must precede the FAILED test, or such a link would offer a plain retry.
  if (primary_command(job) == PrimaryCommand::whole_playlist) return {ICON_DOWNLOAD, "Скачать весь плейлист"};
  // A job that is done but collected errors also offers a retry, so opening the file is left to a
  // job that finished without any.
  if (job.state == FAILED || !job.progress.errors.empty()) return {ICON_RETRY, "Повторить"};
  return {ICON_PLAY, "Открыть файл"};
}

std::vector<FixButton> fix_buttons(const Job& job, bool firefox_profile) {
  if (job.removing || job.stop_requested() || job.moving) return {};
  if (job.state == RUNNING) {
    if (job.stalled) return {{FixAction::restart, "Перезапустить"}};
    return {};
  }
  // A job that finished without errors, or was stopped without a hint, gets no button whatever its
  // fix says.
  const bool ended = job.state == FAILED || (job.state == DONE && !job.progress.errors.empty()) ||
                     (job.state == STOPPED && !job.hint.empty());
  if (!ended) return {};
  switch (job.fix) {
    case HintFix::none:
      return {};
    case HintFix::retry:
      return {{FixAction::retry, "Повторить"}};
    case HintFix::choose_folder:
      return {{FixAction::choose_folder, "Выбрать папку"}};
    case HintFix::set_up_cookies:
      return {{FixAction::set_up_cookies, "Настроить cookies"}};
    case HintFix::browser_cookies:
      // With a Firefox profile present, a job using another browser's cookies is offered Firefox;
      // one already set to "firefox" is offered the file instead.
      if (firefox_profile && job.options.cookies_browser != "firefox")
        return {{FixAction::firefox_cookies, "Взять из Firefox"}};
      return {{FixAction::cookies_file, "Выбрать файл cookies"}};
    case HintFix::update_ytdlp:
      return {{FixAction::update_ytdlp, "Обновить yt-dlp"}};
    case HintFix::install_js_runtime:
      return {{FixAction::js_install, "Как установить"}};
    case HintFix::free_space:
      return {{FixAction::choose_folder, "Выбрать папку"}, {FixAction::download_anyway, "Всё равно скачать"}};
  }
  return {};
}

CardValues card_values(const Job& job, bool firefox_profile) {
  const std::optional<double>& fraction = job.progress.fraction;
  PrimaryAction primary = primary_action(job);
  std::vector<std::string> fixes;
  for (FixButton& button : fix_buttons(job, firefox_profile)) fixes.push_back(std::move(button.label));
  // A fraction of 0.42 gives 42 percent. An unknown one gives 0, and only a running job then also
  // sets busy. The initialisers must stay in the order in which CardValues declares its members.
  return {
      .title = job.title(),
      .meta = meta_text(job),
      .status = status_text(job),
      .status_color = std::string(status_color(job)),
      .rate = rate_text(job),
      .percent = job.state == DONE || job.state == FAILED ? 100.0 : fraction.value_or(0) * 100,
      .bar_style = std::string(bar_style(job)),
      .busy = job.state == RUNNING && !fraction,
      .primary_icon = std::move(primary.icon),
      .primary_tip = std::move(primary.tip),
      .fixes = std::move(fixes),
  };
}

// A stopped job keeps the share it had reached, and the clamp stops a stray fraction from counting
// for more than one job.
double batch_share(const Job& job) {
  if (job.state == DONE || job.state == FAILED) return 1;
  if (job.state == QUEUED) return 0;
  return std::clamp(job.progress.fraction.value_or(0), 0.0, 1.0);
}

double counted_fraction(const Job& job) { return job.in_batch ? batch_share(job) : 0; }

QueueCounts count_jobs(const JobTable& jobs, long long left) {
  // Deleted jobs of the batch enter both the number of shares and the sum as finished ones. With
  // one deleted, one done and one running at 0.5, all in the batch, shares is 3 and the sum 2.5,
  // which queue_summary shows as "83%".
  QueueCounts c{.shares = left, .progress_sum = static_cast<double>(left)};
  for (const Job& job : jobs) {
    if (job.state == RUNNING) ++c.running;
    if (job.state == QUEUED) ++c.queued;
    if (job.state == DONE) ++c.done;
    if (job.state == FAILED) ++c.failed;
    if (job.state == STOPPED) ++c.stopped;
    // The state counts above cover the whole table, but only jobs of the batch take part in the
    // percentage.
    if (job.in_batch) {
      ++c.shares;
      c.progress_sum += batch_share(job);
    }
  }
  return c;
}

QueueSummary queue_summary(const QueueCounts& c, bool ytdlp_found, bool updating) {
  std::vector<std::string> parts;
  // The order of this list is the order of the parts in the header line.
  for (const auto& [label, count] :
       {std::pair{"Загружается", c.running}, std::pair{"В очереди", c.queued}, std::pair{"Готово", c.done},
        std::pair{"Ошибок", c.failed}, std::pair{"Остановлено", c.stopped}}) {
    if (count != 0) parts.push_back(std::string(label) + " " + std::to_string(count));
  }
  QueueSummary summary{.line = join(parts),
                       .window_title = std::string(APP_NAME),
                       .clear_enabled = c.done > 0,
                       .update_enabled = ytdlp_found && !updating};
  if (c.running + c.queued > 0) {
    // A sum kept up to date step by step may stray a hair below 0 or above
    // the count.
    const double sum = std::clamp(c.progress_sum, 0.0, static_cast<double>(c.shares));
    // Active jobs may all lie outside the batch, leaving no shares; the test avoids dividing by
    // zero and shows 0 percent.
    summary.percent = c.shares > 0 ? sum / static_cast<double>(c.shares) * 100 : 0.0;
    summary.window_title = whole_percent(*summary.percent) + std::string(SEP) + std::string(APP_NAME);
  }
  return summary;
}

QueueSummary queue_summary(const JobTable& jobs, bool ytdlp_found, bool updating, long long left) {
  return queue_summary(count_jobs(jobs, left), ytdlp_found, updating);
}

}  // namespace pelmora
