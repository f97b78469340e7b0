#include "engine/settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/json_text.h"
#include "engine/pattern.h"
#include "engine/unicode_text.h"
#include "platform/app_paths.h"
#include "platform/download_dir.h"
#include "platform/error.h"
#include "platform/private_file.h"
#include "platform/utf8.h"
#include "platform/utf8_path.h"

namespace pelmora {
namespace fs = std::filesystem;
using nlohmann::json;

const fs::path& APP_DIR() {
  static const fs::path dir = platform::executable_dir();
  return dir;
}

const fs::path& BIN_DIR() {
  static const fs::path dir = APP_DIR() / "bin";
  return dir;
}

const fs::path& USER_BIN_DIR() {
  static const fs::path dir = platform::data_base_dir() / APP_NAME / "bin";
  return dir;
}

const fs::path& DATA_DIR() {
  static const fs::path dir = platform::config_base_dir() / APP_NAME;
  return dir;
}

const fs::path& SETTINGS_PATH() {
  static const fs::path path = DATA_DIR() / "settings.json";
  return path;
}

const fs::path& CRASH_LOG() {
  static const fs::path path = DATA_DIR() / "crash.log";
  return path;
}

bool Options::is_audio() const {
  return std::find(AUDIO_QUALITIES.begin(), AUDIO_QUALITIES.end(), quality) != AUDIO_QUALITIES.end();
}

std::string default_folder() { return platform::to_utf8(platform::download_dir()); }

// ---------------------------------------------------------------------------
// Reading

namespace {

// The text with every JSON number rewritten so that nlohmann's reader takes
// it the same way under any C locale and never gives up on it. That reader
// rejects the whole document for one number beyond the range of double
// (1e400, or an integer of 400 digits), reads an integer beyond 64 bits as a
// floating number, and writes the locale's decimal point into the text of a
// number while reading it (a comma under Russian or German locales). The
// settings take nothing but integers, so an integer becomes its value clamped
// to the 64-bit range, which clamps to 1 to MAX_PARALLEL just the same, and
// any other number becomes 0.5: still a number with a fraction, which no
// setting takes. A run of number characters that is not a JSON number stays
// as it is, for the reader to reject. Strings are copied unchanged.
std::string with_plain_numbers(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto number_char = [&](char c) {
    return digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  };
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, text.size());
      out.append(text.substr(i, j - i));
      i = j;
    } else if (c == '-' || digit(c)) {
      size_t j = i;
      while (j < text.size() && number_char(text[j])) ++j;
      const std::string_view token = text.substr(i, j - i);
      // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
      size_t k = token[0] == '-' ? 1 : 0;
      const size_t int_start = k;
      while (k < token.size() && digit(token[k])) ++k;
      bool valid = k > int_start && (token[int_start] != '0' || k == int_start + 1);
      const bool integer = valid && k == token.size();
      if (valid && k < token.size() && token[k] == '.') {
        const size_t from = ++k;
        while (k < token.size() && digit(token[k])) ++k;
        valid = k > from;
      }
      if (valid && k < token.size() && (token[k] == 'e' || token[k] == 'E')) {
        ++k;
        if (k < token.size() && (token[k] == '+' || token[k] == '-')) ++k;
        const size_t from = k;
        while (k < token.size() && digit(token[k])) ++k;
        valid = k > from;
      }
      valid = valid && k == token.size();
      if (!valid) {
        out.append(token);
      } else if (integer) {
        std::int64_t value = 0;
        if (std::from_chars(token.data(), token.data() + token.size(), value).ec ==
            std::errc::result_out_of_range)
          value = token[0] == '-' ? std::numeric_limits<std::int64_t>::min()
                                  : std::numeric_limits<std::int64_t>::max();
        out += std::to_string(value);
      } else {
        out += "0.5";
      }
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The text without the byte-order mark that some editors put first.
std::string_view without_bom(std::string_view text) {
  return text.starts_with(BYTE_ORDER_MARK) ? text.substr(BYTE_ORDER_MARK.size()) : text;
}

// Whether the text holds nothing but JSON's white space.
bool only_blanks(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The top-level object of a settings text; nothing when the text (after a
// byte-order mark) is not UTF-8, is not JSON or holds something else, with
// the reason in `problem` when given. When a key occurs twice in one object,
// the later one counts.
std::optional<json> read_document(std::string_view text, std::string* problem = nullptr) {
  const auto refuse = [&](std::string_view why) {
    if (problem) *problem = why;
    return std::optional<json>();
  };
  text = without_bom(text);
  if (!platform::is_valid_utf8(text)) return refuse("в нём есть байты не в кодировке UTF-8");
  // nlohmann would skip a second mark silently; JSON has no place for it.
  json document = text.starts_with(BYTE_ORDER_MARK) ? json(json::value_t::discarded)
                                                    : parse_json(with_plain_numbers(text));
  if (document.is_discarded()) return refuse("в нём ошибка формата JSON");
  if (!document.is_object()) return refuse("в нём нет объекта JSON с настройками");
  return document;
}

void take_text(const json& options, const char* key, std::string& field) {
  auto it = options.find(key);
  if (it != options.end() && it->is_string()) field = it->get<std::string>();
}

void take_switch(const json& options, const char* key, bool& field) {
  auto it = options.find(key);
  if (it != options.end() && it->is_boolean()) field = it->get<bool>();
}

bool is_quality(const std::string& q) {
  return q == "best" || std::find(VIDEO_HEIGHTS.begin(), VIDEO_HEIGHTS.end(), q) != VIDEO_HEIGHTS.end() ||
         std::find(AUDIO_QUALITIES.begin(), AUDIO_QUALITIES.end(), q) != AUDIO_QUALITIES.end();
}

// The settings in a document, each member taken only with the right type.
Settings settings_from_document(const json& document) {
  Settings settings;
  Options& o = settings.options;

  auto options = document.find("options");
  if (options != document.end() && options->is_object()) {
    take_text(*options, "folder", o.folder);
    take_text(*options, "quality", o.quality);
    take_text(*options, "container", o.container);
    take_switch(*options, "prefer_h264", o.prefer_h264);
    take_switch(*options, "playlist", o.playlist);
    take_switch(*options, "subtitles", o.subtitles);
    take_text(*options, "cookies_browser", o.cookies_browser);
    take_text(*options, "cookies_file", o.cookies_file);
    take_text(*options, "proxy", o.proxy);
    take_text(*options, "speed_limit_mb", o.speed_limit_mb);
  }
  if (!is_quality(o.quality)) o.quality = "best";
  if (o.container != "mp4" && o.container != "mkv") o.container = "mp4";
  if (o.folder.empty()) o.folder = default_folder();

  auto parallel = document.find("parallel");
  if (parallel != document.end()) {
    if (parallel->is_number_unsigned())
      settings.parallel = static_cast<int>(
          std::min<json::number_unsigned_t>(parallel->get<json::number_unsigned_t>(), MAX_PARALLEL));
    else if (parallel->is_number_integer())
      settings.parallel = static_cast<int>(
          std::clamp<json::number_integer_t>(parallel->get<json::number_integer_t>(), 1, MAX_PARALLEL));
    settings.parallel = std::max(settings.parallel, 1);
  }
  take_text(document, "geometry", settings.geometry);
  if (!parse_geometry(settings.geometry)) settings.geometry.clear();
  take_switch(document, "notify_when_done", settings.notify_when_done);
  take_switch(document, "watch_clipboard", settings.watch_clipboard);
  return settings;
}

// Why the file's content cannot be used; empty when it can, or when there is
// no file.
std::string file_problem(const platform::FileContent& file) {
  switch (file.status) {
    case platform::FileContent::Status::read:
      return settings_text_problem(file.bytes);
    case platform::FileContent::Status::missing:
      return "";
    case platform::FileContent::Status::not_regular:
      return "это не обычный файл";
    case platform::FileContent::Status::too_large:
      return "он больше 1 МиБ";
    case platform::FileContent::Status::failed:
      break;
  }
  return file.error;
}

// A name beside `file` that nothing has yet:
// "{name}.broken-{YYYYMMDD}-{HHMMSS}", then with "-2", "-3"… added.
fs::path broken_name(const fs::path& file) {
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "00000000-000000";
  // Called on the user-interface thread only: localtime's shared result is
  // safe there.
  if (const std::tm* local = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local);
  const std::string base = platform::to_utf8(file.filename()) + ".broken-" + stamp;
  fs::path candidate = file.parent_path() / platform::from_utf8(base);
  for (int n = 2; n < 1000; ++n) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec))) break;
    candidate = file.parent_path() / platform::from_utf8(base + "-" + std::to_string(n));
  }
  return candidate;
}

platform::FileContent read_settings_file(const fs::path& path) {
  return platform::read_regular_file(path, SETTINGS_MAX_BYTES);
}

}  // namespace

Settings load_settings(const fs::path& path) {
  const platform::FileContent file = read_settings_file(path);
  return settings_from_text(file.status == platform::FileContent::Status::read ? file.bytes : "");
}

OpenedSettings open_settings(const fs::path& path) {
  OpenedSettings opened;
  const platform::FileContent file = read_settings_file(path);
  opened.settings = settings_from_text(file.status == platform::FileContent::Status::read ? file.bytes : "");
  opened.problem = file_problem(file);
  if (opened.problem.empty()) return opened;
  // A link to a file moves nothing but that file, in its own folder: the
  // link then names the next saved file, as a dotfile manager expects. A
  // link to anything else goes aside itself, and the next save puts a file
  // in its place.
  const fs::path target = platform::link_target(path);
  std::error_code ec;
  const fs::path source = target != path && fs::is_regular_file(target, ec) ? target : path;
  const fs::path kept = broken_name(source);
  fs::rename(source, kept, ec);
  if (ec)
    opened.keep_error = ec.message() + ": " + platform::to_utf8(source);
  else
    opened.kept = kept;
  return opened;
}

Settings settings_from_text(std::string_view text) {
  return settings_from_document(read_document(text).value_or(json::object()));
}

std::string settings_text_problem(std::string_view text) {
  std::string problem;
  if (!only_blanks(without_bom(text))) read_document(text, &problem);
  return problem;
}

// ---------------------------------------------------------------------------
// Window geometry

std::optional<WindowGeometry> parse_geometry(std::string_view text) {
  size_t i = 0;
  // A decimal number that fits an int; with `sign`, also with a minus first.
  const auto number = [&](bool sign, int& out) {
    const size_t from = i;
    if (sign && i < text.size() && text[i] == '-') ++i;
    const size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits) return false;
    const auto [end, ec] = std::from_chars(text.data() + from, text.data() + i, out);
    return ec == std::errc() && end == text.data() + i;
  };
  const auto take = [&](char c) {
    if (i >= text.size() || text[i] != c) return false;
    ++i;
    return true;
  };
  WindowGeometry g;
  if (!number(false, g.width) || !take('x') || !number(false, g.height)) return std::nullopt;
  if (g.width < 1 || g.height < 1) return std::nullopt;
  if (i == text.size()) return g;
  int x = 0, y = 0;
  if (!take('+') || !number(true, x) || !take('+') || !number(true, y) || i != text.size())
    return std::nullopt;
  g.x = x;
  g.y = y;
  return g;
}

std::string fit_geometry(std::string_view saved, const ScreenArea& area, int min_width, int min_height) {
  const std::optional<WindowGeometry> g = parse_geometry(saved);
  if (!g || area.width <= 0 || area.height <= 0) return "";
  const int width = std::min(g->width, area.width);
  const int height = std::min(g->height, area.height);
  std::string fitted = std::to_string(width) + "x" + std::to_string(height);
  if (!g->x) return fitted;
  // From the area's start up to where the window's far edge meets the
  // area's; at the start when the window is larger than the area.
  const auto place = [](long long at, long long size, long long from, long long extent) {
    return std::max(from, std::min(at, from + extent - size));
  };
  fitted += "+" + std::to_string(place(*g->x, std::max(width, min_width), area.x, area.width));
  fitted += "+" + std::to_string(place(*g->y, std::max(height, min_height), area.y, area.height));
  return fitted;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// A JSON string: only the double quote, the backslash and the characters
// below U+0020 are escaped; everything else, non-ASCII included, stands as
// itself. Bytes that are not UTF-8 become U+FFFD so that the file stays
// readable.
std::string json_string(std::string_view text) {
  return json(platform::to_valid_utf8(text)).dump(-1, ' ', /*ensure_ascii=*/false);
}

const char* truth(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string settings_text(const Settings& s) {
  const Options& o = s.options;
  const std::string lines[] = {
      "{",
      "  \"options\": {",
      "    \"folder\": " + json_string(o.folder) + ",",
      "    \"quality\": " + json_string(o.quality) + ",",
      "    \"container\": " + json_string(o.container) + ",",
      "    \"prefer_h264\": " + std::string(truth(o.prefer_h264)) + ",",
      "    \"playlist\": " + std::string(truth(o.playlist)) + ",",
      "    \"subtitles\": " + std::string(truth(o.subtitles)) + ",",
      "    \"cookies_browser\": " + json_string(o.cookies_browser) + ",",
      "    \"cookies_file\": " + json_string(o.cookies_file) + ",",
      "    \"proxy\": " + json_string(o.proxy) + ",",
      "    \"speed_limit_mb\": " + json_string(o.speed_limit_mb),
      "  },",
      "  \"parallel\": " + std::to_string(s.parallel) + ",",
      "  \"geometry\": " + json_string(s.geometry) + ",",
      "  \"notify_when_done\": " + std::string(truth(s.notify_when_done)) + ",",
      "  \"watch_clipboard\": " + std::string(truth(s.watch_clipboard)),
      "}",
  };
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
  return text;
}

void save_settings(const Settings& settings, const fs::path& path) {
  std::error_code ec;
  const fs::path folder = path.parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) throw Error(ec.message() + ": " + platform::to_utf8(folder));
  }
  platform::replace_file(path, settings_text(settings));
}

// ---------------------------------------------------------------------------
// Validators

std::optional<double> parse_speed_limit(std::string_view text) {
  std::string s(strip_space(text));
  std::replace(s.begin(), s.end(), ',', '.');
  // An optional sign, digits with an optional point (at least one digit), an
  // optional exponent. from_chars alone would also take "inf", "nan" and hex.
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t number_start = i;
  size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  if (s[0] == '-') return std::nullopt;  // "-0" included: never positive
  double value = 0;
  auto [end, ec] = std::from_chars(s.data() + number_start, s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;  // overflow or underflow
  if (!(value > 0) || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool is_valid_proxy(std::string_view text) {
  // The schemes in ASCII letters of either case, spelled out: a caseless
  // pattern would also take the long s (U+017F) for "s" and the Kelvin sign
  // (U+212A) for "k".
  static const Pattern proxy = [] {
    const std::string not_space = "[^" + std::string(SPACE_CLASS) + "]";
    return Pattern(R"(^(?:[Hh][Tt][Tt][Pp][Ss]?|[Ss][Oo][Cc][Kk][Ss](?:4[Aa]?|5[Hh]?))://)" + not_space +
                   R"(+\z)");
  }();
  // Text that is not UTF-8 never matches.
  return proxy.matches(strip_space(text));
}

// ---------------------------------------------------------------------------
// Crash log

void write_crash_log(std::string_view details, const fs::path& path) {
  try {
    std::string entry;
    entry.reserve(details.size() + 2);
    for (size_t i = 0; i < details.size(); ++i) {
      if (details[i] == '\n' && (i == 0 || details[i - 1] != '\r')) entry += '\r';
      entry += details[i];
    }
    entry += "\r\n";
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    platform::append_file(path, entry);
  } catch (...) {
    // Called while reporting another fault: nothing may escape.
  }
}

}  // namespace pelmora
