// The program's fixed locations, the options of a download, the settings
// remembered between runs and their file, and two validators used by the
// settings window.
//
// Everything here is called on the user-interface thread (write_crash_log also
// before the window exists); nothing keeps state besides the constants, which
// are computed on first use.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

inline constexpr std::string_view APP_NAME = "Pelmora";
inline constexpr int MAX_PARALLEL = 5;
inline constexpr std::array<std::string_view, 6> VIDEO_HEIGHTS = {"2160", "1440", "1080",
                                                                  "720",  "480",  "360"};
inline constexpr std::array<std::string_view, 3> AUDIO_QUALITIES = {"mp3", "m4a", "audio"};

// The folder of the executable, links resolved.
const std::filesystem::path& APP_DIR();
// "bin" inside APP_DIR: the first place where outside tools are looked for.
const std::filesystem::path& BIN_DIR();
// "Pelmora" inside the per-user configuration folder (APPDATA when set).
const std::filesystem::path& DATA_DIR();
const std::filesystem::path& SETTINGS_PATH();  // DATA_DIR/settings.json
const std::filesystem::path& CRASH_LOG();      // DATA_DIR/crash.log

// The options of one download. A plain value: every job keeps its own copy.
// Texts are UTF-8.
struct Options {
  std::string folder;             // download folder, a full path
  std::string quality = "best";   // "best", a VIDEO_HEIGHTS key or an AUDIO_QUALITIES key
  std::string container = "mp4";  // "mp4" or "mkv"
  bool prefer_h264 = true;
  bool playlist = false;
  bool subtitles = false;
  std::string cookies_browser;  // empty: none
  std::string cookies_file;     // empty: none; wins over cookies_browser
  std::string proxy;            // such as "socks5://127.0.0.1:1080"; empty: none
  std::string speed_limit_mb;   // as typed; see parse_speed_limit; empty: no limit

  // True exactly when quality is one of AUDIO_QUALITIES.
  bool is_audio() const;

  bool operator==(const Options&) const = default;
};

// Everything remembered between runs.
struct Settings {
  Options options;
  int parallel = 2;      // 1 to MAX_PARALLEL
  std::string geometry;  // "{width}x{height}+{x}+{y}" as the toolkit reports it; empty: default size

  bool operator==(const Settings&) const = default;
};

// The user's usual download folder (platform::download_dir: "Downloads" in
// the profile on Windows, the XDG download folder elsewhere) when that is a
// folder, otherwise the home folder itself.
std::string default_folder();

// Reads settings.json. Never fails: a missing, unreadable or damaged file, or
// a member of the wrong type, yields the default for what it concerns. The
// folder is always filled in (default_folder when empty), quality and
// container always hold known keys, parallel is always 1 to MAX_PARALLEL.
Settings load_settings(const std::filesystem::path& path = SETTINGS_PATH());

// What load_settings makes of a file with this content. The same under any C
// locale; a NUL byte anywhere makes the text invalid JSON.
Settings settings_from_text(std::string_view text);

// Writes settings.json in its fixed layout, creating its folder when needed,
// through a temporary file of this save's own beside it that is renamed over
// the target (platform::replace_file), so the target is never half-written,
// also when several programs save at once, and a failed save leaves no
// temporary file. Throws pelmora::Error with the system's message and the
// path concerned when a step fails; the old file is then kept.
void save_settings(const Settings& settings, const std::filesystem::path& path = SETTINGS_PATH());

// The exact text of settings.json for `settings` (UTF-8, CR LF, no final line
// break).
std::string settings_text(const Settings& settings);

// A speed limit in megabytes per second as typed by the user: blanks around
// it are ignored and a comma counts as the decimal point. Absent unless the
// text is a plain decimal number (optional sign and exponent) that is
// positive and finite.
std::optional<double> parse_speed_limit(std::string_view text);

// True when the text, without blanks around it, is a proxy address of the
// schemes http, https, socks4, socks4a, socks5 or socks5h (any letter case),
// "://" and at least one more character, none of them white space.
bool is_valid_proxy(std::string_view text);

// Appends a fault trace and one line break to the crash log, creating its
// folder and the file when needed; line breaks are written as CR LF. Never
// fails: any error is ignored.
void write_crash_log(std::string_view details, const std::filesystem::path& path = CRASH_LOG());

}  // namespace pelmora
