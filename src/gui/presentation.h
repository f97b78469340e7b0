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

// The status line.
std::string status_text(const Job& job);

// The status line's colour, a palette colour: DANGER when failed; ACCENT when
// done with errors or with a note (a hint), or retrying; SUCCESS when done;
// TEXT_2 otherwise.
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
  bool operator==(const CardValues&) const = default;
};
CardValues card_values(const Job& job);

// The list header and the window title.
struct QueueSummary {
  // "Загружается {n} · В очереди {n} · Готово {n} · Ошибок {n} · Остановлено
  // {n}" with the parts whose count is 0 left out.
  std::string line;
  // The average progress of the running and queued jobs, 0 to 100; absent
  // (the total bar hidden) when there are none.
  std::optional<double> percent;
  // "{percent}% · Pelmora", or "Pelmora" when nothing is active.
  std::string window_title;
  bool clear_enabled = false;   // "Очистить готовые": some job is done
  bool update_enabled = false;  // "Обновить yt-dlp": yt-dlp found and not updating
  bool operator==(const QueueSummary&) const = default;
};
QueueSummary queue_summary(const JobTable& jobs, bool ytdlp_found, bool updating);

}  // namespace pelmora
