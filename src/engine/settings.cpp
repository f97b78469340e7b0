#include "engine/settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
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

// The top-level object of a settings text, or an empty object when the text
// is not UTF-8 (a byte-order mark counts as damage too), is not JSON or holds
// something else. When a key occurs twice in one object, the later one counts.
json read_document(std::string_view text) {
  // nlohmann skips a byte-order mark silently; the file format has none.
  if (text.starts_with("\xEF\xBB\xBF") || !platform::is_valid_utf8(text)) return json::object();
  json document = parse_json(with_plain_numbers(text));
  if (!document.is_object()) return json::object();
  return document;
}

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> read_whole_file(const fs::path& path) {
  std::string text;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
  } catch (const std::exception&) {  // reading a folder, for one, throws
    return std::nullopt;
  }
  return text;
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

}  // namespace

Settings load_settings(const fs::path& path) {
  return settings_from_text(read_whole_file(path).value_or(""));
}

Settings settings_from_text(std::string_view text) {
  Settings settings;
  Options& o = settings.options;
  const json document = read_document(text);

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
  return settings;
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
      "  \"geometry\": " + json_string(s.geometry),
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
