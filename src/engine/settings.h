// The program's fixed locations, the options of a download, the settings
// remembered between runs and their file, and two validators used by the
// settings window.
//
// Everything here is called on the user-interface thread (write_crash_log also
// before the window exists); nothing keeps state besides the constants, which
// are computed on first use.
#pragma once

#include <array>
#include <cstddef>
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
// "bin" in the per-user data folder (platform::data_base_dir()/Pelmora/bin):
// where the program installs yt-dlp for the user, and the second place
// where outside tools are looked for.
const std::filesystem::path& USER_BIN_DIR();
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
  std::string geometry;  // "{width}x{height}+{x}+{y}" as the toolkit reports it (see parse_geometry);
                         // empty: default size
  // Written after the members above, which keep their layout; a file
  // without them loads with these defaults.
  bool notify_when_done = true;  // a desktop notice when a batch ends while the window is not in front
  bool watch_clipboard = false;  // offer links another program copies (never downloads by itself)

  bool operator==(const Settings&) const = default;
};

// The user's usual download folder (platform::download_dir: "Downloads" in
// the profile on Windows, the XDG download folder elsewhere) when that is a
// folder, otherwise the home folder itself.
std::string default_folder();

// The largest settings.json that is read; a larger file counts as damaged.
inline constexpr std::size_t SETTINGS_MAX_BYTES = 1 << 20;

// Reads settings.json, changing nothing on disk. Never fails: a missing,
// unreadable or damaged file, or a member of the wrong type, yields the
// default for what it concerns. The folder is always filled in
// (default_folder when empty), quality and container always hold known keys,
// parallel is always 1 to MAX_PARALLEL, and geometry is empty or a geometry
// that parse_geometry takes. Only a regular file of at most
// SETTINGS_MAX_BYTES is read (platform::read_regular_file): a folder, a FIFO
// or a device in its place is never opened for reading.
Settings load_settings(const std::filesystem::path& path = SETTINGS_PATH());

// What start-up makes of settings.json: open_settings.
struct OpenedSettings {
  Settings settings;
  // Empty when the file was usable or missing (an empty file counts as
  // missing: nothing in it is lost). Otherwise why it could not be used, in
  // Russian words that follow "Файл настроек не удалось прочитать: ".
  std::string problem;
  // The unusable file's new name, when it was put aside.
  std::filesystem::path kept;
  // The system's message when it could not be put aside. The caller must
  // then not save the settings, which would overwrite it.
  std::string keep_error;
};

// load_settings for the start of the program, which also keeps what it
// cannot use: a settings file that exists but is not usable (damaged text, an
// unreadable or oversized file, something other than a file) is renamed to
// "{name}.broken-{YYYYMMDD}-{HHMMSS}" (local time; "-2", "-3"… added when
// that name is taken) in its folder before anything can overwrite it. When
// the name is a symbolic link to a regular file, that file is renamed in its
// own folder, so that the link finds the next saved file; a link to anything
// else is renamed itself. A leading UTF-8 byte-order mark is harmless.
OpenedSettings open_settings(const std::filesystem::path& path = SETTINGS_PATH());

// What load_settings makes of a file with this content. The same under any C
// locale; a NUL byte anywhere makes the text invalid JSON; a leading UTF-8
// byte-order mark is skipped.
Settings settings_from_text(std::string_view text);

// Why a file with this content cannot be used as settings (see
// OpenedSettings::problem); empty when it can, or when it holds nothing but
// blanks.
std::string settings_text_problem(std::string_view text);

// A window's size and, when given, position, as the toolkit writes them:
// "{width}x{height}" or "{width}x{height}+{x}+{y}", with decimal digits, x
// and y possibly negative ("+-8"); width and height at least 1.
struct WindowGeometry {
  int width = 0;
  int height = 0;
  std::optional<int> x, y;  // both or neither
};
std::optional<WindowGeometry> parse_geometry(std::string_view text);

// The rectangle where windows are placed (the whole screen, or the virtual
// screen that spans every monitor), in the toolkit's coordinates.
struct ScreenArea {
  int x = 0, y = 0;
  int width = 0, height = 0;
};

// A saved geometry made fit to apply on `area`: the size cut down to the
// area's, and the position, when there is one, moved so that a window of
// that size (and at least min_width x min_height, which the toolkit
// enforces) lies inside the area wherever the area allows. A window that
// already lies inside is left as it is. Empty when `saved` is not a geometry
// (parse_geometry) or the area is empty: the default size is used then.
std::string fit_geometry(std::string_view saved, const ScreenArea& area, int min_width, int min_height);

// Writes settings.json in its fixed layout, creating its folder when needed,
// through a temporary file of this save's own beside it that is renamed over
// the target (platform::replace_file), so the target is never half-written,
// also when several programs save at once, and a failed save leaves no
// temporary file. A settings.json that is a symbolic link is written through:
// the file it names is replaced, beside itself, and the link stays. Throws pelmora::Error with the system's
// message and the path concerned when a step fails; the old file is then kept.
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
