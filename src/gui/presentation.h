// What a job's card and the queue summary show, derived from the jobs alone:
// every text, colour, bar style and glyph. The card computes nothing itself;
// the controller hands it the values made here, and the window shows the
// summary made here.
//
// Each rule is an ordered list whose first matching entry wins. " · " is a
// space, U+00B7 and a space. Percentages are whole numbers with halves going
// to the even neighbour.
//
// Thread safety: user-interface thread, like the jobs. (The icon glyphs
// follow the theme's icon family, which only that thread sets.)
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/job.h"

namespace pelmora {

// The short label of each quality key on a card. The audio labels are
// shorter than those of the quality choice in the window.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> QUALITIES_ON_CARD = {{
    {"best", "Лучшее"},
    {"2160", "4K (2160p)"},
    {"1440", "2K (1440p)"},
    {"1080", "1080p"},
    {"720", "720p"},
    {"480", "480p"},
    {"360", "360p"},
    {"mp3", "MP3"},
    {"m4a", "M4A"},
    {"audio", "Звук"},
}};

// The card label of a quality key; the key itself for a key not in the
// table (settings always hold known keys, so this only guards the display).
std::string_view quality_on_card(std::string_view quality);

// The card's second line: the link's site (always, even when empty), the
// uploader, the duration, the picture height (or the quality's label for an
// audio job or before the height is known) and the size, joined with " · ".
std::string meta_text(const Job& job);

// The text right of the status line, for a running or stopped job whose
// progress is known: its percent, then, while running, the speed and
// "осталось {time}".
std::string rate_text(const Job& job);

// The status line. While a playlist of more than one item runs, it names the
// item's place and, when the card is titled by the playlist, the item's
// title: "Загрузка 2 из 5 · {title}".
// A run silent for long (Job::silent_seconds) says so instead: "Нет ответа
// 1:00", or during post-processing, where ffmpeg works silently,
// "Обработка… 2:10". A stopped job with a hint (held for want of space)
// shows the hint.
std::string status_text(const Job& job);

// The status line's colour, a palette colour: DANGER when failed; ACCENT when
// done with errors or with a note (a hint), retrying, silent, or stopped
// with a hint; SUCCESS when done; TEXT_2 otherwise.
std::string_view status_color(const Job& job);

// The progress bar's style name.
std::string_view bar_style(const Job& job);

// The card's first button: its glyph and its hint, matching what it does
// (primary_command in queue_rules.h).
struct PrimaryAction {
  std::string icon;
  std::string tip;
  bool operator==(const PrimaryAction&) const = default;
};
PrimaryAction primary_action(const Job& job);

// The buttons beside a card's status that repair what stopped the job:
// none, one, or two (too little space). What each does is the queue's.
enum class FixAction {
  retry,            // "Повторить": the network is back, or may be
  choose_folder,    // "Выбрать папку": the job moves to another folder and runs again
  set_up_cookies,   // "Настроить cookies": the settings window, cookies first; saved: run again
  firefox_cookies,  // "Взять из Firefox": cookies from Firefox from now on; run again
  cookies_file,     // "Выбрать файл cookies": a cookies.txt from now on; run again
  update_ytdlp,     // "Обновить yt-dlp": the self-update; updated: run again
  js_install,       // "Как установить": the command that installs a JavaScript runtime
  download_anyway,  // "Всё равно скачать": run without the free-space checks
  restart,          // "Перезапустить": a silent run is stopped and started again
};
struct FixButton {
  FixAction action;
  std::string label;
  bool operator==(const FixButton&) const = default;
};
// The fix buttons of a job, first the main one. A failed job (or one done
// with errors) offers the fix of its hint (Job::fix); a job held for want of
// space offers another folder or to download anyway; a running job that the
// watchdog found stalled (Job::stalled) offers a restart. For cookies that
// a browser does not give, "Взять из Firefox" when `firefox_profile` (Firefox
// has a profile) and the job does not take Firefox's already, else "Выбрать
// файл cookies".
std::vector<FixButton> fix_buttons(const Job& job, bool firefox_profile);

// The ten values the card renders.
struct CardValues {
  std::string title;
  std::string meta;
  std::string status;
  std::string status_color;
  std::string rate;
  double percent = 0;  // 0 to 100; 100 for a done or failed job
  std::string bar_style;
  bool busy = false;  // running with no progress known yet: the bar runs on its own
  std::string primary_icon;
  std::string primary_tip;
  std::vector<std::string> fixes;  // the labels of fix_buttons
  bool operator==(const CardValues&) const = default;
};
CardValues card_values(const Job& job, bool firefox_profile = false);

// The list header and the window title.
struct QueueSummary {
  // "Загружается {n} · В очереди {n} · Готово {n} · Ошибок {n} · Остановлено
  // {n}" with the parts whose count is 0 left out.
  std::string line;
  // The progress of the batch, 0 to 100, while a job runs or waits; absent
  // (the total bar hidden) when none does. The batch is every job added or
  // restarted since the queue last had nothing running or queued, and each
  // of its jobs is an equal share whatever its size (sizes are known only
  // once a job has started): a done or failed job counts whole, a running or
  // stopped job by its fraction, a queued one as nothing yet, and a job of
  // the batch that has been deleted counts whole (`left`, nothing remains to
  // be done for it). So the figure never goes down unless a job is added or
  // restarted.
  std::optional<double> percent;
  // "{percent}% · Pelmora", or "Pelmora" when nothing is active.
  std::string window_title;
  bool clear_enabled = false;   // "Очистить готовые": some job is done
  bool update_enabled = false;  // "Обновить yt-dlp": yt-dlp found and not updating
  bool operator==(const QueueSummary&) const = default;
};
// What the summary is made of. The queue keeps these: counted anew when jobs
// come, go or change state, and between those only the progress of the jobs
// that brought news is updated, so that a tick costs what changed, not the
// length of the queue.
struct QueueCounts {
  long long running = 0, queued = 0, done = 0, failed = 0, stopped = 0;
  long long shares = 0;     // the jobs of the batch, its deleted ones included
  double progress_sum = 0;  // their summed shares: counted_fraction, the deleted ones whole
};
// A job's share of the batch's progress, 0 to 1: whole once done or failed,
// its progress while running or stopped, nothing while queued.
double batch_share(const Job& job);
// What a job adds to progress_sum: its batch_share while it belongs to the
// batch, else 0.
double counted_fraction(const Job& job);
// `left`: the jobs of the batch deleted so far (see queue_rules.h, end_batch_if_idle).
QueueCounts count_jobs(const JobTable& jobs, long long left = 0);
QueueSummary queue_summary(const QueueCounts& counts, bool ytdlp_found, bool updating);
// The same from the jobs themselves.
QueueSummary queue_summary(const JobTable& jobs, bool ytdlp_found, bool updating, long long left = 0);

}  // namespace pelmora
