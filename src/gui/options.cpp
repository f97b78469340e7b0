// The option controls: the choice tables, the way between the settings and
// the controls, saving, the folder row and the notice line.
#include <filesystem>

#include "engine/unicode_text.h"
#include "gui/app.h"
#include "platform/error.h"
#include "platform/open_path.h"
#include "platform/utf8_path.h"
#include "widgets/dialogs.h"

namespace pelmora {

namespace fs = std::filesystem;

// The controls' variables hold the label and the settings hold the key; _key_of and _label_of go
// between the two. The first entry also answers for a value that is not in the table, so the order
// matters beyond the display.
const std::array<Choice, 10> QUALITIES = {{
    {"best", "Лучшее"},
    {"2160", "4K (2160p)"},
    {"1440", "2K (1440p)"},
    {"1080", "1080p"},
    {"720", "720p"},
    {"480", "480p"},
    {"360", "360p"},
    {"mp3", "Только звук: MP3"},
    {"m4a", "Только звук: M4A"},
    {"audio", "Только звук: оригинал"},
}};

const std::array<Choice, 2> CONTAINERS = {{{"mp4", "MP4"}, {"mkv", "MKV"}}};

// Compares whole labels and falls back to the first key when none matches. The table must not be
// empty, since front() needs an element.
std::string_view _key_of(std::span<const Choice> table, std::string_view label) {
  for (const Choice& c : table)
    if (c.label == label) return c.key;
  return table.front().key;
}

// The inverse of _key_of, with the same fallback: a quality of "4320" shows as "Лучшее", and the
// next _read_options_from_ui then stores "best" in its place.
std::string_view _label_of(std::span<const Choice> table, std::string_view key) {
  for (const Choice& c : table)
    if (c.key == key) return c.label;
  return table.front().label;
}

// Gives a typed folder one absolute spelling: blank input becomes the default folder, and under
// POSIX "/a/./b/../c/" ends as "/a/c". Only the text is normalised, so the folder need not exist.
std::string normalize_folder(std::string_view typed) {
  std::string_view trimmed = strip_space(typed);
  fs::path p = platform::from_utf8(trimmed.empty() ? std::string_view(default_folder()) : trimmed);
  std::error_code ec;
  // On failure the path stays as typed, possibly relative, instead of raising an exception.
  fs::path absolute = fs::absolute(p, ec);
  if (!ec) p = absolute;
  p = p.lexically_normal();
  // "a/b/" normalises to "a/b/" with an empty last part; the folder is "a/b".
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  p.make_preferred();
  return platform::to_utf8(p);
}

// Tk redraws a themed widget on every `state` call, even one that changes
// nothing; the summary refreshes several times a second while downloads run.
void App::_enable(const tk::Window& widget, bool enabled) {
  // "instate disabled" is true for a disabled widget, so it equals `enabled` exactly when the
  // state has to change.
  if (widget.call("instate", "disabled").to_bool() != enabled) return;
  widget.call("state", tk::Obj::list({enabled ? "!disabled" : "disabled"}));
}

void App::_load_options_into_ui() {
  const Options& o = settings.options;
  tk.set_var(quality_var, _label_of(QUALITIES, o.quality));
  tk.set_var(container_var, _label_of(CONTAINERS, o.container));
  tk.set_var(h264_var, tk::Obj::boolean(o.prefer_h264));
  tk.set_var(playlist_var, tk::Obj::boolean(o.playlist));
  tk.set_var(subtitles_var, tk::Obj::boolean(o.subtitles));
  tk.set_var(folder_var, o.folder);
  _sync_option_widgets();
}

// The order matters: the widgets' states and the saved file both come from `settings`, which the
// first call brings up to date.
void App::_on_options_changed() {
  _read_options_from_ui();
  _sync_option_widgets();
  _save_settings();
}

void App::_read_options_from_ui() {
  Options& o = settings.options;
  o.quality = _key_of(QUALITIES, tk.get_var(quality_var).str());
  o.container = _key_of(CONTAINERS, tk.get_var(container_var).str());
  o.prefer_h264 = tk.get_var(h264_var).to_bool();
  o.playlist = tk.get_var(playlist_var).to_bool();
  o.subtitles = tk.get_var(subtitles_var).to_bool();
  o.folder = normalize_folder(tk.get_var(folder_var).str());
}

// For audio the video-only controls are disabled but keep their values, and _read_options_from_ui
// goes on storing them, so they come back with a video quality.
void App::_sync_option_widgets() {
  const bool video = !settings.options.is_audio();
  // "readonly" is repeated so that the enabled box still takes only a choice from its list.
  container_box->call("state", tk::Obj::list({video ? "!disabled" : "disabled", "readonly"}));
  _enable(*h264_check, video);
  _enable(*subtitles_check, video);
  _enable(*playlist_check, true);
}

void App::_save_settings() {
  if (_settings_save_blocked) return;
  // Only what the next start can use; the toolkit's report always is.
  const std::string geometry = root.wm_geometry();
  // A geometry that does not parse leaves the earlier one in the settings.
  if (parse_geometry(geometry)) settings.geometry = geometry;
  try {
    save_settings(settings, paths.settings);
  } catch (const Error& e) {
    const std::string message = std::string("Не удалось сохранить настройки: ") + e.what();
    _append_app_log(message);
    // Once a run: the same failure would come back with every change.
    if (_save_failure_shown) return;
    // Set before the message opens, so that a save failing while it is shown only logs.
    _save_failure_shown = true;
    show_message(root, theme, APP_NAME,
                 message + "\n\nИзменения настроек не сохранятся, пока это не будет исправлено.");
  }
}

// An empty `problem` means there is nothing to report. Otherwise `keep_error` selects the ending:
// where the old file was kept, or why it could not be set aside.
void App::_report_settings_file(const OpenedSettings& opened) {
  if (opened.problem.empty()) return;
  // The system's own messages end with a point on Windows.
  const bool point = opened.problem.ends_with('.');
  std::string message = "Файл настроек не удалось прочитать: " + opened.problem + (point ? "" : ".") +
                        "\nДействуют настройки по умолчанию.\n\n";
  if (opened.keep_error.empty())
    message += "Прежний файл сохранён как:\n" + platform::to_utf8(opened.kept);
  else
    message += "Отложить прежний файл не удалось: " + opened.keep_error +
               "\nЧтобы не затереть его, настройки не будут сохраняться до выхода из программы.";
  _append_app_log(message);
  show_message(root, theme, APP_NAME, message);
}

void App::_choose_folder() {
  std::string chosen = tk.call("tk_chooseDirectory", "-parent", ".", "-initialdir",
                               tk.get_var(folder_var).str(), "-title", "Папка для загрузок")
                           .str();
  // Tk returns an empty string when the user cancels; the folder then stays as it was.
  if (chosen.empty()) return;
  tk.set_var(folder_var, platform::to_utf8(platform::from_utf8(chosen).make_preferred()));
  _on_options_changed();
}

// Reads the controls first, so that a path just typed is the one opened; nothing is saved here.
void App::_open_folder() {
  _read_options_from_ui();
  _open_folder_path(platform::from_utf8(settings.options.folder));
}

void App::_open_folder_path(const fs::path& folder) {
  try {
    std::error_code ec;
    // A folder that exists already is no error. The directory check below covers a path that turns
    // out to be something else.
    fs::create_directories(folder, ec);
    if (ec) throw Error(ec.message());
    if (!fs::is_directory(folder)) throw Error(std::make_error_code(std::errc::not_a_directory).message());
    platform::open_with_default_program(folder);
  } catch (const Error& e) {
    show_message(root, theme, APP_NAME, std::string("Не удалось открыть папку:\n") + e.what());
  }
}

// grid_remove keeps the label's grid options, so the plain grid() brings it back to the same cell.
void App::_show_notice(std::string_view text) {
  notice_label->configure({{"-text", text}});
  if (text.empty())
    notice_label->grid_remove();
  else
    notice_label->grid();
}

}  // namespace pelmora
