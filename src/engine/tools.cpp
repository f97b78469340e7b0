/*
 * Locates the outside programs, queries and updates yt-dlp, and compares version texts. The search
 * fills a Tools value, which the version query and the update command then read; no state is kept
 * between calls. Once the update command has ended, settle_ytdlp_update deals with the old
 * executable. Failures come back as an absent, empty or false result.
 */
#include "engine/tools.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/http.h"
#include "engine/unicode_text.h"
#include "platform/find_program.h"
#include "platform/run_capture.h"
#include "platform/utf8.h"
#include "platform/utf8_path.h"

namespace pelmora {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> find(const char* name, const std::vector<fs::path>& bin_dirs) {
  if (auto p = platform::find_program(name, bin_dirs)) return platform::to_utf8(*p);
  return std::nullopt;
}

}  // namespace

Tools find_tools(const fs::path& bin_dir, const fs::path& user_bin_dir) {
  const std::vector<fs::path> bin_dirs = {bin_dir, user_bin_dir};
  Tools tools;
  // The order of names is the order of preference and outranks the folder: a deno on the search
  // path wins over a node in bin_dir.
  for (const char* name : {"deno", "node", "bun"}) {
    if (auto path = find(name, bin_dirs)) {
      tools.js_runtime = JsRuntime{name, *path};
      break;
    }
  }
  tools.ytdlp = find("yt-dlp", bin_dirs);
  tools.ffmpeg = find("ffmpeg", bin_dirs);
  return tools;
}

std::optional<std::string> ytdlp_version(const Tools& tools, std::chrono::milliseconds limit) {
  if (!tools.ytdlp) return std::nullopt;
  auto result = platform::run_capture({*tools.ytdlp, "--version"}, limit);
  // Output cut off by the time limit is dropped, since a partial version could pass for a complete
  // one.
  if (!result || result->timed_out || !platform::is_valid_utf8(result->out)) return std::nullopt;
  std::string version(strip_space(result->out));
  if (version.empty()) return std::nullopt;
  return version;
}

std::optional<std::string> latest_ytdlp_release(std::chrono::seconds timeout, const std::string& api_base) {
  auto response = http_get({.url = api_base + "/repos/yt-dlp/yt-dlp/releases/latest",
                            .user_agent = "Pelmora",
                            .timeout = timeout,
                            .max_body = std::size_t(4) << 20});
  if (!response || response->truncated || response->status < 200 || response->status > 299)
    return std::nullopt;
  // With exceptions off, invalid JSON gives a discarded value, which is not an object and so fails
  // the next test.
  const auto body = nlohmann::json::parse(response->body, nullptr, /*allow_exceptions=*/false);
  if (!body.is_object()) return std::nullopt;
  auto tag = body.find("tag_name");
  if (tag == body.end() || !tag->is_string()) return std::nullopt;
  return tag->get<std::string>();
}

std::vector<std::string> update_command(const Tools& tools, const Options& opts) {
  if (!tools.ytdlp) return {};
  std::vector<std::string> command = {*tools.ytdlp, "--ignore-config", "-U"};
  if (!opts.proxy.empty()) {
    command.emplace_back("--proxy");
    command.emplace_back(strip_space(opts.proxy));
  }
  return command;
}

bool settle_ytdlp_update(const std::string& ytdlp, bool updated) {
  const fs::path target = platform::from_utf8(ytdlp);
  const fs::path old = platform::from_utf8(ytdlp + ".old");
  std::error_code ec;
  // symlink_status looks at the entry itself, so a symbolic link whose target is gone still counts
  // as an old copy.
  if (!fs::exists(fs::symlink_status(old, ec))) return false;
  if (updated) {
    fs::remove(old, ec);
    return false;
  }
  fs::rename(old, target, ec);  // replaces the target in one step
  return !ec;
}

namespace {

// One piece of a version: a decimal integer of any size, as its sign and its
// digits without leading zeros (zero is "+" and no digits).
struct Integer {
  bool negative = false;
  std::string digits;
  // Without leading zeros, more digits means a larger magnitude, and equal lengths compare as
  // text: "10" is above "9", "12" above "11". For two negatives the result is turned round, so -3
  // is below -2. Numbers of any length compare without overflow.
  auto operator<=>(const Integer& other) const {
    if (negative != other.negative)
      return negative ? std::strong_ordering::less : std::strong_ordering::greater;
    auto magnitude = digits.size() != other.digits.size() ? digits.size() <=> other.digits.size()
                                                          : digits.compare(other.digits) <=> 0;
    return negative ? 0 <=> magnitude : magnitude;
  }
  bool operator==(const Integer&) const = default;
};

std::optional<Integer> read_integer(std::string_view piece) {
  piece = strip_space(piece);
  Integer n;
  if (!piece.empty() && (piece[0] == '+' || piece[0] == '-')) {
    n.negative = piece[0] == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty()) return std::nullopt;
  for (char c : piece)
    if (c < '0' || c > '9') return std::nullopt;
  // For a piece of zeros only, find_first_not_of gives npos; the minimum limits the cut to the
  // whole piece, so "00" leaves no digits.
  piece.remove_prefix(std::min(piece.find_first_not_of('0'), piece.size()));
  n.digits = piece;
  // Makes "-0" equal to "0", which the comparison would otherwise order by sign.
  if (n.digits.empty()) n.negative = false;
  return n;
}

std::optional<std::vector<Integer>> read_version(std::string_view text) {
  std::vector<Integer> pieces;
  for (;;) {
    const size_t dot = text.find('.');
    // Without a further point, dot is npos and substr takes all the rest. An empty piece, as in
    // "1..2" or "1.", makes the whole version unreadable.
    auto n = read_integer(text.substr(0, dot));
    if (!n) return std::nullopt;
    pieces.push_back(std::move(*n));
    if (dot == std::string_view::npos) return pieces;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

// "2024.08.06" and "2024.8.6" read as the same numbers, so neither is newer; "2024.8.6.1" is newer
// than both.
bool is_newer(const std::optional<std::string>& candidate, const std::optional<std::string>& current) {
  if (!candidate || !current || candidate->empty() || current->empty()) return false;
  auto a = read_version(*candidate);
  auto b = read_version(*current);
  // Sequences compare element by element; a proper prefix is the smaller one.
  return a && b && *a > *b;
}

void prepare_frozen_environment() {
  // Only a program run from a self-extracting single-file package has to
  // reset what its loader leaves in the environment for its children. This
  // build is a plain executable, so children already start cleanly.
}

}  // namespace pelmora
