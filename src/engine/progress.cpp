#include "engine/progress.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/json_text.h"
#include "engine/pattern.h"
#include "engine/unicode_text.h"
#include "engine/ytdlp_args.h"
#include "platform/utf8.h"
#include "platform/utf8_path.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// yt-dlp's warnings that a site's formats are missing for want of a
// JavaScript runtime ("No supported JavaScript runtime could be found",
// "Signature solving failed", "n challenge solving failed").
bool names_missing_js_runtime(std::string_view warning) {
  for (std::string_view words :
       {"No supported JavaScript runtime", "Signature solving failed", "n challenge solving failed"})
    if (warning.find(words) != std::string_view::npos) return true;
  return false;
}

// White space up to the end of the line, as the whole engine counts it.
std::string trailing_space() { return "[" + std::string(SPACE_CLASS) + "]*$"; }

// The console lines that matter, compiled once for the whole program.
struct Patterns {
  Pattern item{R"(^\[download\] Downloading item (\d+) of (\d+))"};
  Pattern destination{R"(^\[download\] Destination: (.+)$)"};
  Pattern retry{R"(^\[download\] Got error: .*Retrying.*?\((\d+)/(\d+)\))"};
  Pattern already{R"(^\[download\] (.+) has already been downloaded)" + trailing_space()};
  Pattern stream_file{R"(\.f[\w-]+\.\w+$)"};
  Pattern quoted_path{R"re("([^"]+)")re" + trailing_space()};
  Pattern tag{R"(^\[(\w+)\])"};
};

const Patterns& patterns() {
  static const Patterns compiled;  // thread-safe initialisation
  return compiled;
}

// A member that yt-dlp sends as a number; absent when missing, null, of
// another kind or not finite.
std::optional<double> number(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// A size or count that must be above 0 to count; 0 (and values yt-dlp never
// sends: negative ones) count as absent, so no division by zero can occur.
std::optional<double> positive(const json& object, const char* key) {
  auto value = number(object, key);
  if (value && *value > 0) return value;
  return std::nullopt;
}

std::optional<std::string> text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The value of a run of Unicode decimal digits (\d with UCP), saturated.
// Decimal digits come in contiguous runs of ten from zero, so a digit's value
// is its distance from the start of its run modulo ten.
long long digits_value(std::string_view digits) {
  long long value = 0;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(digits.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(digits.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) break;
    p += n;
    left -= n;
    utf8proc_int32_t zero = cp;
    while (zero > 0 && utf8proc_category(zero - 1) == UTF8PROC_CATEGORY_ND) --zero;
    const int digit = (cp - zero) % 10;
    if (value > (std::numeric_limits<long long>::max() - digit) / 10)
      return std::numeric_limits<long long>::max();
    value = value * 10 + digit;
  }
  return value;
}

bool ends_with_ascii_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s = s.substr(s.size() - suffix.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool is_post_tag(std::string_view tag) {
  return tag.starts_with("Fixup") || std::find(POST_TAGS.begin(), POST_TAGS.end(), tag) != POST_TAGS.end();
}

}  // namespace

Progress::Progress() : Progress(new_run_token()) {}

Progress::Progress(std::string token) : _token(std::move(token)) {
  // Without a token every "@@" line would pass for the program's own.
  if (_token.empty()) _token = new_run_token();
  _prefix = "@@" + _token;
  _reset_item();
}

void Progress::end(std::int64_t exit_code) {
  if (exit_code == 0) errors.clear();
}

std::optional<std::string> Progress::feed(std::string_view line) noexcept {
  try {
    return _feed(line);
  } catch (...) {
    // Only allocation can fail here; the line is lost, the state stays sound.
    return std::nullopt;
  }
}

std::optional<std::string> Progress::_feed(std::string_view raw) {
  std::string line;
  line.reserve(raw.size());
  for (char c : raw)
    if (c != '\r') line += c;
  // Lines from the process runner are valid UTF-8 already; anything else is
  // made so before it reaches the patterns or the log.
  if (!platform::is_valid_utf8(line)) line = platform::to_valid_utf8(line);
  const std::string_view view = line;

  // The machine-readable lines, recognised by their prefix alone: the
  // frequent progress reports before any expression is tried.
  if (view.size() >= _prefix.size() + 2 && view.starts_with(_prefix) && view[_prefix.size() + 1] == ' ') {
    const char kind = view[_prefix.size()];
    const json value = parse_json(view.substr(_prefix.size() + 2));
    switch (kind) {
      case PROGRESS_LINE:
        if (value.is_object()) _on_progress(value);
        return std::nullopt;
      case VIDEO_LINE:
        if (value.is_object()) _on_video(value);
        return std::nullopt;
      case DOWNLOADED_LINE:
        if (value.is_string()) _on_downloaded(value.get<std::string>());
        return std::nullopt;
      case FILE_LINE:
        if (value.is_string()) _on_file(value.get<std::string>());
        return std::nullopt;
      default:
        break;  // no kind of this run's: an ordinary line
    }
  }
  if (view.starts_with("[MetadataParser] ")) return std::nullopt;

  const Patterns& re = patterns();
  if (auto m = re.item.search(view)) {
    item = digits_value((*m)[1]);
    items = digits_value((*m)[2]);
    phase = "extract";
    _reset_item();
    _set_item_fraction(0);
  } else if (auto m = re.destination.search(view)) {
    _on_destination(std::string((*m)[1]));
  } else if (auto m = re.retry.search(view)) {
    retry = std::string((*m)[1]) + " из " + std::string((*m)[2]);
    speed.reset();
    eta.reset();
  } else if (auto m = re.already.search(view)) {
    const std::string path((*m)[1]);
    if (re.stream_file.matches(path)) {
      // A stream of the item finished in an earlier run; its bytes are not
      // known, so none are added.
      ++_stream_index;
    } else {
      // Counts once the "D" line that follows names the same file.
      _claimed_existing = path;
    }
  } else if (view.starts_with("ERROR:")) {
    errors.emplace_back(strip_space(view.substr(6)));
  } else if (view.starts_with("WARNING:") && names_missing_js_runtime(view)) {
    js_runtime_missing = true;
  } else if (auto m = re.tag.search(view); m && is_post_tag((*m)[1])) {
    phase = "process";
    speed.reset();
    eta.reset();
    if (auto q = re.quoted_path.search(view)) _on_post_target(std::string((*q)[1]));
  }
  return line;
}

void Progress::_reset_item() {
  _streams = 1;
  _stream_index = -1;
  _expected_size.reset();
  _destination.reset();
  _finished_bytes = 0;
  _stream_total = 0;
  _skip_stream = false;
  speed.reset();
  eta.reset();
  size.reset();
}

void Progress::_on_video(const json& info) {
  _reset_item();
  _claimed_existing.reset();
  for (auto [key, field] : {std::pair{"title", &title}, std::pair{"playlist_title", &playlist_title},
                            std::pair{"thumbnail", &thumbnail}}) {
    auto value = text(info, key);
    if (value && !value->empty()) *field = std::move(value);
  }
  const std::string type = text(info, "_type").value_or("");
  if (type == "url" || type == "url_transparent") ++listed;
  if (auto count = number(info, "playlist_count"); count && *count >= 0 && *count < 1e15)
    playlist_count = static_cast<long long>(*count);
  webpage_url = text(info, "webpage_url");
  playlist_index.reset();
  if (auto index = number(info, "playlist_index"); index && *index >= 1 && *index < 1e15)
    playlist_index = static_cast<long long>(*index);
  uploader = text(info, "uploader");
  if (text(info, "protocol").value_or("").starts_with("m3u8")) hls = true;
  duration = number(info, "duration");
  height.reset();
  if (auto h = number(info, "height")) {
    constexpr double LIMIT = 9.0e18;  // within long long
    height = static_cast<long long>(std::clamp(*h, -LIMIT, LIMIT));
  }
  const std::string format_id = text(info, "format_id").value_or("");
  _streams = static_cast<int>(std::min<size_t>(std::count(format_id.begin(), format_id.end(), '+'),
                                               std::numeric_limits<int>::max() - 1)) +
             1;
  _expected_size = positive(info, "filesize");
  if (!_expected_size) _expected_size = positive(info, "filesize_approx");
  size = _expected_size;
}

void Progress::_on_destination(const std::string& path) {
  if (_destination == path) return;
  _destination = path;
  _skip_stream = std::any_of(SUBTITLE_EXTS.begin(), SUBTITLE_EXTS.end(),
                             [&](std::string_view ext) { return ends_with_ascii_ci(path, ext); });
  if (_skip_stream) return;  // a subtitle file is not a stream
  if (_stream_index >= 0) _finished_bytes += _stream_total;
  ++_stream_index;
  _stream_total = 0;
}

void Progress::_on_downloaded(const std::string& path) {
  _downloaded.push_back(path);
  if (_claimed_existing == path) {
    already_downloaded = true;
    existing_file = path;
    _set_item_fraction(1);
  }
  _claimed_existing.reset();
  _pending_target.reset();
}

void Progress::_on_file(const std::string& path) {
  files.push_back(path);
  if (_pending_target == path) post_target = path;
  _pending_target.reset();
}

void Progress::_on_post_target(const std::string& path) {
  if (_beside_downloaded(path) || std::find(files.begin(), files.end(), path) != files.end()) {
    post_target = path;
    _pending_target.reset();
  } else {
    _pending_target = path;
  }
}

bool Progress::_beside_downloaded(const std::string& path) const {
  // The same folder, written the same way, and the same name up to the
  // extension: the file itself or what post-processing makes of it (a
  // merge, an extracted sound). yt-dlp names both from one path.
  const fs::path candidate = platform::from_utf8(path);
  return std::any_of(_downloaded.begin(), _downloaded.end(), [&](const std::string& downloaded) {
    const fs::path file = platform::from_utf8(downloaded);
    return file.parent_path() == candidate.parent_path() && file.stem() == candidate.stem();
  });
}

void Progress::_on_progress(const json& state) {
  if (_skip_stream) return;
  phase = "download";
  retry.reset();
  downloaded_something = true;
  speed = number(state, "speed");
  eta = number(state, "eta");

  const double done = number(state, "downloaded_bytes").value_or(0);
  std::optional<double> total = positive(state, "total_bytes");
  if (!total) total = positive(state, "total_bytes_estimate");

  double current;
  if (total) {
    _stream_total = *total;
    const double whole = std::max(_expected_size.value_or(0), _finished_bytes + *total);
    size = whole;
    if (_expected_size) {
      _set_item_fraction((_finished_bytes + done) / whole);
      return;
    }
    current = done / *total;
  } else if (auto count = positive(state, "fragment_count")) {
    current = number(state, "fragment_index").value_or(0) / *count;
  } else {
    return;
  }
  _set_item_fraction((std::max(_stream_index, 0) + current) / std::max(_streams, 1));
}

void Progress::_set_item_fraction(double item_fraction) {
  if (std::isnan(item_fraction)) return;
  item_fraction = std::clamp(item_fraction, 0.0, 1.0);
  const double overall =
      (static_cast<double>(item) - 1 + item_fraction) / static_cast<double>(std::max(items, 1LL));
  // Capped at 1: an item number above the count (which yt-dlp never prints)
  // must not push the bar past its end.
  fraction = std::min(1.0, std::max(fraction.value_or(0), overall));
}

}  // namespace pelmora
