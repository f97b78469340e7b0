// The outside programs: where they are, which yt-dlp is installed and which
// is the latest, and yt-dlp's self-update.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/settings.h"

namespace pelmora {

struct JsRuntime {
  std::string name;  // "deno", "node" or "bun"
  std::string path;
  bool operator==(const JsRuntime&) const = default;
};

// The outside programs found at start-up. Only a yt-dlp that the program
// installs itself is added while it runs. Paths are UTF-8 texts; each may be absent.
struct Tools {
  std::optional<std::string> ytdlp;
  std::optional<std::string> ffmpeg;
  std::optional<JsRuntime> js_runtime;  // the first of deno, node and bun
  bool operator==(const Tools&) const = default;
};

// The command that installs ffmpeg, for the texts that ask for it: Windows'
// winget, elsewhere Debian's apt.
#ifdef _WIN32
inline constexpr std::string_view FFMPEG_INSTALL = "winget install Gyan.FFmpeg";
#else
inline constexpr std::string_view FFMPEG_INSTALL = "sudo apt install ffmpeg";
#endif

// Looks for the tools in `bin_dir` (beside the program), then in
// `user_bin_dir` (where the program installs yt-dlp; none when empty), then
// on the search path (see platform::find_program). Each runtime name is
// looked up completely before the next is tried.
Tools find_tools(const std::filesystem::path& bin_dir = BIN_DIR(),
                 const std::filesystem::path& user_bin_dir = {});

// Runs "yt-dlp --version" and returns its standard output without white space
// around it, whatever its exit status. Absent when yt-dlp is absent, cannot be
// started, prints nothing or no UTF-8, or has not ended within `limit` (it is
// then killed with its process tree). Blocks; thread-safe.
std::optional<std::string> ytdlp_version(const Tools& tools,
                                         std::chrono::milliseconds limit = std::chrono::seconds(60));

// The tag of the latest yt-dlp release ("tag_name" of
// {api_base}/repos/yt-dlp/yt-dlp/releases/latest), asked with the system's
// proxy settings, never the program's own proxy. `timeout` applies to
// connecting and to every read. Absent on any failure. Blocks; thread-safe.
std::optional<std::string> latest_ytdlp_release(std::chrono::seconds timeout = std::chrono::seconds(10),
                                                const std::string& api_base = "https://api.github.com");

// yt-dlp's self-update: the yt-dlp path, "--ignore-config", "-U", and
// "--proxy" with the proxy (blanks around it removed) when the proxy option is
// not empty. Empty when yt-dlp is absent.
std::vector<std::string> update_command(const Tools& tools, const Options& opts);

// Puts yt-dlp's files in order after its self-update, which moves the running
// executable to "{ytdlp}.old": after a successful update the old copy is
// deleted, after one cut short it is moved back over `ytdlp`. Does nothing
// without an old copy; file-system failures are ignored. Returns true exactly
// when the old copy was moved back, so that the caller can say the previous
// version is in place again.
bool settle_ytdlp_update(const std::string& ytdlp, bool updated);

// True when `candidate` is a strictly newer version than `current`: both are
// sequences of decimal integers separated by points, compared element by
// element, a longer sequence being newer than its prefix. False when either
// is absent, empty or not of that form.
bool is_newer(const std::optional<std::string>& candidate, const std::optional<std::string>& current);

// Prepares the environment that child processes inherit. Called first at
// start-up.
void prepare_frozen_environment();

}  // namespace pelmora
