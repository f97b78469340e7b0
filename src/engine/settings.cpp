#include "engine/settings.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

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

// Builds the document from the parser's events, like nlohmann's own builder,
// except for integers too large for 64 bits: nlohmann reads those as floating
// numbers, which would lose the fact that they were written as integers. They
// are kept as integers at the far end of the 64-bit range instead, which
// clamps the same way. A key that occurs twice keeps its later value.
class DocumentBuilder {
 public:
  json result;

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(json::number_integer_t v) { return put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return put(v); }
  bool number_float(json::number_float_t v, const std::string& token) {
    if (token.find_first_of(".eE") != std::string::npos) return put(v);
    return put(token.starts_with('-') ? std::numeric_limits<json::number_integer_t>::min()
                                      : std::numeric_limits<json::number_integer_t>::max());
  }
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(json::binary_t& v) { return put(std::move(v)); }
  bool start_object(std::size_t) {
    open_.push_back(slot(json::object()));
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(slot(json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool key(std::string& k) {
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  template <class T>
  bool put(T&& v) {
    slot(json(std::forward<T>(v)));
    return true;
  }
  // Places a value into the innermost open container (or as the result) and
  // returns where it now lives. Containers below the innermost one do not
  // change while it is open, so the pointers in open_ stay valid.
  json* slot(json v) {
    if (open_.empty()) {
      result = std::move(v);
      return &result;
    }
    json& top = *open_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    json& member = top[key_];
    member = std::move(v);
    return &member;
  }

  std::vector<json*> open_;
  std::string key_;
};

// The file's top-level object, or an empty object when the file cannot be
// read, is not UTF-8 (a byte-order mark counts as damage too), is not JSON or
// holds something else.
json read_document(const fs::path& path) {
  std::string text;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return json::object();
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return json::object();
  } catch (const std::exception&) {  // reading a folder, for one, throws
    return json::object();
  }
  // nlohmann skips a byte-order mark silently; the file format has none.
  if (text.starts_with("\xEF\xBB\xBF") || !platform::is_valid_utf8(text)) return json::object();
  DocumentBuilder builder;
  if (!json::sax_parse(text, &builder) || !builder.result.is_object()) return json::object();
  return std::move(builder.result);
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
  Settings settings;
  Options& o = settings.options;
  const json document = read_document(path);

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
  fs::path temp = path;
  temp.replace_extension(".tmp");
  platform::replace_file(path, temp, settings_text(settings));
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

namespace {

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

const pcre2_code* proxy_pattern() {
  static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
    static constexpr char pattern[] = R"((?:https?|socks4a?|socks5h?)://\S+)";
    int error = 0;
    PCRE2_SIZE offset = 0;
    return std::unique_ptr<pcre2_code, CodeDeleter>(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_ANCHORED | PCRE2_ENDANCHORED, &error,
                      &offset, nullptr));
  }();
  return code.get();
}

}  // namespace

bool is_valid_proxy(std::string_view text) {
  const std::string_view s = strip_space(text);
  const pcre2_code* code = proxy_pattern();
  if (!code) return false;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
      pcre2_match_data_create_from_pattern(code, nullptr));
  if (!match) return false;
  // Text that is not UTF-8 makes pcre2_match fail, which counts as no match.
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, match.get(), nullptr) >= 0;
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
