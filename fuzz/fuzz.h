// The fuzz targets: each takes any bytes, runs a part of the engine or the
// painter on them and checks what must hold for every input.
//
// The same functions serve two programs: the libFuzzer binaries that
// scripts/fuzz builds and runs (fuzz_main.cpp), and the unit test that
// replays every input that ever failed (regressions_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelmora::fuzz {

// A violated invariant. The libFuzzer binaries abort on it, so that the
// input is kept as a crash; the regression test reports it as a failure.
class Violation : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

inline void check(bool condition, std::string_view what) {
  if (!condition) throw Violation(std::string(what));
}

inline std::string_view text_of(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

using Data = std::span<const std::uint8_t>;

// The token of the runs that the targets read: their machine-readable lines
// begin "@@tokP ", "@@tokV ", "@@tokD " and "@@tokF " (the seeds and the
// dictionaries use it).
inline constexpr std::string_view TOKEN = "tok";

// Progress::feed over the input's lines: the fraction stays within 0 to 1 and
// never decreases, and what goes to the log is valid UTF-8.
void progress(Data data);
// Progress::feed over a run's lines as a hostile page would make them: the
// run's own lines (a selector letter, see forged_lines.cpp) carry the token
// and name files inside the job's folders; every other line is web text that
// may hold anything but the token. No path that Progress reports (files,
// the file already there, the post-processing target) lies outside the
// job's folders.
void forged_lines(Data data);
// settings_from_text, then settings_text, then settings_from_text again:
// the same settings, the same text, and settings that load_settings could
// give; a text with a NUL byte gives what no text gives.
void settings(Data data);
// extract_urls and site_name: every link has its scheme and more, is valid
// UTF-8, comes once, and gives itself back alone when searched again.
void links(Data data);
// explain_error: gives the message back or a hint, always valid UTF-8 for
// valid input, the same each time.
void error_hints(Data data);
// format_bytes, format_speed and format_eta on the input's 8-byte numbers:
// texts of the documented forms, empty exactly where documented.
void format(Data data);
// decode_handover on any bytes, and encode_handover of what it gives:
// a message is either dropped with a reason or gives texts in UTF-8 that
// encode back to the very same bytes; the input's lines, read as texts, make
// a message that decodes to them.
void handover(Data data);
// encode_png and paint on sizes, shapes and colours drawn from the input:
// every stream decodes, every chunk's CRC holds, the pixels come back.
void png(Data data);
// card_values and queue_summary on jobs described by the input ("@job STATE
// QUALITY LINK", "@hint", "@removing", "@ytdlp", "@updating", and yt-dlp's
// lines for the last job): texts in UTF-8, percents within 0 to 100,
// colours, styles and buttons from their fixed sets, each as its state
// requires, the same values each time. Built only with the program's
// layers (PELMORA_FUZZ_GUI).
void presentation(Data data);

struct Target {
  const char* name;
  void (*run)(Data);
};

inline constexpr Target TARGETS[] = {
    {"progress", progress},
    {"forged_lines", forged_lines},
    {"settings", settings},
    {"links", links},
    {"error_hints", error_hints},
    {"format", format},
    {"png", png},
    {"handover", handover},
#ifdef PELMORA_FUZZ_GUI
    {"presentation", presentation},
#endif
};

}  // namespace pelmora::fuzz
