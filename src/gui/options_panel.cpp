// The option controls: the choice tables, the way between the settings and
// the controls, saving, and the folder row.
#include "gui/options_panel.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/unicode_text.h"
#include "gui/main_window.h"
#include "platform/app_paths.h"
#include "platform/error.h"
#include "platform/utf8_path.h"
#include "widgets/dialogs.h"
#include "widgets/edit_menu.h"
#include "widgets/tooltip.h"

namespace pelmora {

namespace fs = std::filesystem;

namespace {

// Tk's two-part padding, the left side first: pair(0, 8) leaves nothing on the left and 8 pixels
// on the right.
tk::Obj pair(int before, int after) { return tk::Obj::list({before, after}); }

}  // namespace

// The order here is the order in the drop-down list, and the first entry is the fallback of key_of
// and label_of. Labels must differ from one another, because the choice is read back by its label.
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

// The comboboxes put the visible label into their variables, so this is how a choice becomes the
// key kept in the settings. An unknown label gives the first key.
std::string_view key_of(std::span<const Choice> table, std::string_view label) {
  for (const Choice& c : table)
    if (c.label == label) return c.key;
  return table.front().key;
}

// Used when settings are loaded into the controls. An unknown key shows the first label, and the
// next read of the controls replaces that key with the first one.
std::string_view label_of(std::span<const Choice> table, std::string_view key) {
  for (const Choice& c : table)
    if (c.key == key) return c.label;
  return table.front().label;
}

// Makes one absolute spelling of the folder for the settings, the field and the chooser. Blank
// input means the default folder. Nothing is looked up on the disk for the folder itself, so it
// may not exist yet; chooser_start and the opening code deal with that.
std::string normalize_folder(std::string_view typed) {
  std::string_view trimmed = strip_space(typed);
  fs::path p = platform::from_utf8(trimmed.empty() ? std::string_view(default_folder()) : trimmed);
#ifndef _WIN32
  // A leading "~" is the home folder, as a shell would read it; taken
  // literally it would make a folder "~" in the working folder.
  if (trimmed == "~" || trimmed.starts_with("~/")) {
    // "~/Videos" drops two characters and joins "Videos" to the home folder. For "~" alone the
    // minimum is 1, which gives an empty rest where substr(2) would throw. The trailing separator
    // this join leaves is removed below. With no home folder known, the "~" stays literal.
    if (const fs::path home = platform::home_dir(); !home.empty())
      p = home / platform::from_utf8(trimmed.substr(std::min<std::size_t>(2, trimmed.size())));
  }
#endif
  std::error_code ec;
  fs::path absolute = fs::absolute(p, ec);
  if (!ec) p = absolute;
  // Folds "." and ".." by the text alone, without following symbolic links. A bare root has no
  // last part but no relative path either, so the next step leaves it whole.
  p = p.lexically_normal();
  // "a/b/" normalises to "a/b/" with an empty last part; the folder is "a/b".
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  p.make_preferred();
  return platform::to_utf8(p);
}

// Builds the widgets but does not fill them: load_options_into_ui has to run before the controls
// are read, or their unset values would replace the settings. last_saved_ starts equal to the
// settings given, so a first save that changes nothing is not logged.
OptionsPanel::OptionsPanel(tk::Interp& tk, Theme& theme, const tk::Window& options_row,
                           const tk::Window& folder_row, Settings& settings, fs::path settings_file,
                           bool save_blocked, std::function<void(std::string_view)> log,
                           std::function<void(const fs::path&)> open_folder,
                           std::function<std::string()> geometry)
    : tk_(tk),
      theme_(theme),
      root_(tk, "."),
      settings_(settings),
      settings_file_(std::move(settings_file)),
      settings_save_blocked_(save_blocked),
      last_saved_(settings),
      log_(std::move(log)),
      open_folder_(std::move(open_folder)),
      geometry_(std::move(geometry)) {
  build_options(options_row);
  build_folder_row(folder_row);
}

// The controls are packed from the left, so the order of the pack calls is their order on the
// screen. Each change by the user ends in on_options_changed.
void OptionsPanel::build_options(const tk::Window& options) {
  const Theme& theme = theme_;
  auto pack_after = [](const tk::Window& w, int after) {
    w.pack({{"-side", "left"}, {"-padx", pair(0, after)}});
  };
  auto labels_of = [](std::span<const Choice> table) {
    std::vector<std::string> labels;
    for (const Choice& c : table) labels.emplace_back(c.label);
    return tk::Obj::strings(labels);
  };
  pack_after(
      options.create("ttk::label", "quality_label", {{"-text", "Качество"}, {"-style", "Panel.TLabel"}}),
      theme.px(8));
  quality_box_ = options.create("ttk::combobox", "quality",
                                {{"-state", "readonly"},
                                 {"-width", 21},
                                 {"-values", labels_of(QUALITIES)},
                                 {"-textvariable", quality_var_}});
  pack_after(*quality_box_, theme.px(16));
  pack_after(
      options.create("ttk::label", "container_label", {{"-text", "Контейнер"}, {"-style", "Panel.TLabel"}}),
      theme.px(8));
  container_box_ = options.create("ttk::combobox", "container",
                                  {{"-state", "readonly"},
                                   {"-width", 5},
                                   {"-values", labels_of(CONTAINERS)},
                                   {"-textvariable", container_var_}});
  pack_after(*container_box_, theme.px(20));
  // Both boxes share one handler. A read-only combobox highlights its text after a choice, so the
  // selection is cleared first; by the time of this event the variable already holds the new
  // label.
  for (const tk::Window& box : {*quality_box_, *container_box_}) {
    box.bind("<<ComboboxSelected>>", [this, box] {
      box.call("selection", "clear");
      on_options_changed();
    });
  }
  // Tk switches the variable before it runs the command, so on_options_changed reads the new
  // value.
  h264_check_ =
      options.create("ttk::checkbutton", "h264", {{"-text", "Совместимый H.264"}, {"-variable", h264_var_}},
                     [this] { on_options_changed(); });
  pack_after(*h264_check_, theme.px(18));
  Tooltip::attach(*h264_check_,
                  "Файл откроется на любом устройстве. Самые высокие разрешения могут быть доступны только в "
                  "других кодеках.",
                  theme);
  playlist_check_ = options.create("ttk::checkbutton", "playlist",
                                   {{"-text", "Весь плейлист"}, {"-variable", playlist_var_}},
                                   [this] { on_options_changed(); });
  pack_after(*playlist_check_, theme.px(18));
  subtitles_check_ =
      options.create("ttk::checkbutton", "subtitles", {{"-text", "Субтитры"}, {"-variable", subtitles_var_}},
                     [this] { on_options_changed(); });
  subtitles_check_->pack({{"-side", "left"}});
  Tooltip::attach(*subtitles_check_, "Русские и английские субтитры отдельными файлами .srt", theme);
}

// Column 1 alone has a weight, so the entry takes up all the spare width while the label and
// buttons keep their size.
void OptionsPanel::build_folder_row(const tk::Window& folder_row) {
  const Theme& theme = theme_;
  folder_row.grid_columnconfigure(1, {{"-weight", 1}});
  folder_row.create("ttk::label", "label", {{"-text", "Папка"}, {"-style", "Panel.TLabel"}})
      .grid({{"-row", 0}, {"-column", 0}, {"-padx", pair(0, theme.px(8))}});
  folder_entry_ = folder_row.create("ttk::entry", "entry", {{"-textvariable", folder_var_}});
  folder_entry_->grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ew"}, {"-padx", pair(0, theme.px(8))}});
  // A typed folder is taken when the field loses the focus, not at each key: normalising a
  // half-typed path would rewrite it under the user's hands.
  folder_entry_->bind("<FocusOut>", [this] { on_options_changed(); });
  edit_menu(*folder_entry_);
  browse_button_ =
      folder_row.create("ttk::button", "browse", {{"-text", "Обзор…"}, {"-style", "Panel.TButton"}},
                        [this] { choose_folder(); });
  browse_button_->grid({{"-row", 0}, {"-column", 2}, {"-padx", pair(0, theme.px(8))}});
  folder_row
      .create("ttk::button", "open", {{"-text", "Открыть"}, {"-style", "Panel.TButton"}},
              [this] { open_folder(); })
      .grid({{"-row", 0}, {"-column", 3}});
}

// Setting the variables runs none of the change handlers, which answer to the user's actions, so
// loading does not save. The widgets' states are therefore brought into line here.
void OptionsPanel::load_options_into_ui() {
  const Options& o = settings_.options;
  tk_.set_var(quality_var_, label_of(QUALITIES, o.quality));
  tk_.set_var(container_var_, label_of(CONTAINERS, o.container));
  tk_.set_var(h264_var_, tk::Obj::boolean(o.prefer_h264));
  tk_.set_var(playlist_var_, tk::Obj::boolean(o.playlist));
  tk_.set_var(subtitles_var_, tk::Obj::boolean(o.subtitles));
  tk_.set_var(folder_var_, o.folder);
  sync_option_widgets();
}

// The one way from a user's change to the file. Reading comes first, since the other two steps
// work from settings_ and not from the controls.
void OptionsPanel::on_options_changed() {
  read_options_from_ui();
  sync_option_widgets();
  save_settings();
}

void OptionsPanel::read_options_from_ui() {
  Options& o = settings_.options;
  o.quality = key_of(QUALITIES, tk_.get_var(quality_var_).str());
  o.container = key_of(CONTAINERS, tk_.get_var(container_var_).str());
  o.prefer_h264 = tk_.get_var(h264_var_).to_bool();
  o.playlist = tk_.get_var(playlist_var_).to_bool();
  o.subtitles = tk_.get_var(subtitles_var_).to_bool();
  // Kept for the comparison below: this also runs when an unrelated option changes or the folder
  // is opened, and only a different folder belongs in the log.
  const std::string before = o.folder;
  o.folder = normalize_folder(tk_.get_var(folder_var_).str());
  if (o.folder != before) log_("Папка загрузок: " + o.folder);
  // The field shows the folder really used: the user sees where files go.
  if (tk_.get_var(folder_var_).str() != o.folder) tk_.set_var(folder_var_, o.folder);
}

// Looks at the settings, not the controls, so they must be current. The playlist option applies to
// sound as well and stays enabled; the disabled options keep their values for a return to video.
void OptionsPanel::sync_option_widgets() {
  const bool video = !settings_.options.is_audio();
  container_box_->call("state", tk::Obj::list({video ? "!disabled" : "disabled", "readonly"}));
  enable(*h264_check_, video);
  enable(*subtitles_check_, video);
  enable(*playlist_check_, true);
}

// Does nothing while saving is blocked. A failure does not reach the caller as an Error: it is
// logged each time and shown once, and the changed settings stay in effect in memory.
void OptionsPanel::save_settings() {
  if (settings_save_blocked_) return;
  // Only what the next start can use; the toolkit's report always is.
  const std::string geometry = geometry_();
  // An unusable geometry is skipped and the previous one is saved again with the other settings.
  if (parse_geometry(geometry)) settings_.geometry = geometry;
  try {
    // The qualified name is needed: the method of the same name hides the free function that
    // writes the file.
    pelmora::save_settings(settings_, settings_file_);
    // Saved after every change and every addition: the log tells only what
    // changed the file.
    if (settings_ != last_saved_) log_("Настройки сохранены: " + platform::to_utf8(settings_file_));
    // Reached only when the write succeeded, so after a failure the next successful save still
    // counts as a change and is logged.
    last_saved_ = settings_;
  } catch (const Error& e) {
    const std::string message = std::string("Не удалось сохранить настройки: ") + e.what();
    log_(message);
    // Once a run: the same failure would come back with every change.
    if (save_failure_shown_) return;
    // Set before the dialog, so that another failing save while it is open adds only a log line.
    save_failure_shown_ = true;
    show_message(root_, theme_, APP_NAME,
                 message + "\n\nИзменения настроек не сохранятся, пока это не будет исправлено.");
  }
}

// The same text goes to the log and to the dialog. An empty `problem` ends it at once; an empty
// `keep_error` means that `kept` names the old file's new place.
void OptionsPanel::report_settings_file(const OpenedSettings& opened) {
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
  log_(message);
  show_message(root_, theme_, APP_NAME, message);
}

// The pending timer's callback holds `this`, so it must not outlive the panel. An exception
// leaving a destructor would end the program, hence the catch.
OptionsPanel::~OptionsPanel() {
  try {
    if (portal_timer_) tk_.cancel(*portal_timer_);
  } catch (...) {
    // The interpreter is on its way out, with its timers.
  }
}

// Finds the nearest existing folder at or above the one in the field, since the chosen folder may
// not have been created. If only "/home/u" exists, "/home/u/Videos/new" takes two steps up. The
// climb ends at the root, and a folder that cannot be examined counts as absent.
fs::path OptionsPanel::chooser_start() const {
  fs::path start = platform::from_utf8(normalize_folder(tk_.get_var(folder_var_).str()));
  std::error_code ec;
  while (!fs::is_directory(start, ec) && start.has_relative_path() && start != start.parent_path())
    start = start.parent_path();
  return start;
}

// Starts the desktop's chooser and returns without waiting; poll_portal collects the answer. A
// non-null portal_ marks a chooser in progress.
void OptionsPanel::choose_folder() {
  if (portal_) return;  // the desktop's chooser is open already
  // The portal places its window over ours: X11's identifier of the window
  // that the window manager manages for it.
  std::string parent;
  if (tk_.call("tk", "windowingsystem").str() == "x11") {
    const std::string frame = tk_.call("wm", "frame", ".").str();
    // "0x3a00007" becomes "x11:3a00007". In other cases `parent` stays empty and the chooser is
    // started without a parent window.
    if (frame.starts_with("0x")) parent = "x11:" + frame.substr(2);
  }
  portal_ = std::make_unique<platform::FolderPortal>(parent, "Папка для загрузок", chooser_start());
  enable(*browse_button_, false);
  poll_portal();
}

// Runs once directly and then from its own timer until the state is no longer waiting, so the
// event loop stays free while the chooser is open.
void OptionsPanel::poll_portal() {
  // The timer that led here has fired; forgetting it leaves the destructor only a timer that is
  // still pending.
  portal_timer_.reset();
  const platform::FolderPortal::State state = portal_->poll();
  if (state == platform::FolderPortal::State::waiting) {
    // The bus is read every 50 ms while the chooser is open: the user's pace.
    portal_timer_ = tk_.after(std::chrono::milliseconds(50), [this] { poll_portal(); });
    return;
  }
  // Taking the object out of portal_ allows a new choice from here on, while the local pointer
  // keeps it alive for the folder and problem text read below.
  const std::unique_ptr<platform::FolderPortal> portal = std::move(portal_);
  enable(*browse_button_, true);
  // A state not named here changes nothing but the button, which is enabled again already.
  switch (state) {
    case platform::FolderPortal::State::chosen:
      take_folder(portal->folder());
      break;
    case platform::FolderPortal::State::unavailable:
      // Said once a run: without a portal every choice comes here. Windows
      // has none by design: its chooser is the system's own.
      if (!portal_problem_logged_ && tk_.call("tk", "windowingsystem").str() == "x11")
        log_("Окно выбора папки рабочего стола недоступно (" + portal->problem() +
             "), открыто окно программы.");
      portal_problem_logged_ = true;
      choose_folder_with_tk();
      break;
    default:
      break;
  }
}

// Blocks until Tk's dialog closes. The changes of language and colours are made only under X11,
// where Tk draws the dialog itself.
void OptionsPanel::choose_folder_with_tk() {
  const bool x11 = tk_.call("tk", "windowingsystem").str() == "x11";
  std::optional<std::string> locale;
  if (x11) {
    // Tk's own chooser speaks the language of its message catalogue; what
    // Tk's Russian catalogue leaves in English is said here.
    tk_.call("package", "require", "msgcat");
    locale = tk_.call("::msgcat::mclocale").str();
    // The locale comes before mcload, which loads the catalogues of the current locale. The extra
    // phrases follow it, so that they win over the loaded ones. Everything is evaluated in "::tk"
    // because msgcat keeps its texts by namespace.
    tk_.call("::msgcat::mclocale", "ru");
    const std::string msgs = tk_.call("file", "join", tk_.call("set", "::tk_library"), "msgs").str();
    tk_.call("namespace", "eval", "::tk", tk::Obj::list({"::msgcat::mcload", msgs}));
    for (const auto& [english, russian] :
         {std::pair{"&Selection:", "&Папка:"},
          std::pair{"Show &Hidden Directories", "Показывать &скрытые папки"},
          std::pair{"Show &Hidden Files and Directories", "Показывать &скрытые файлы и папки"}})
      tk_.call("namespace", "eval", "::tk", tk::Obj::list({"::msgcat::mcset", "ru", english, russian}));
    // Its list of folders is a canvas that Tk paints white: dark, once the
    // dialog is built and before it shows (Tk places it after its idle
    // tasks). The names in it take their colour from the option database.
    tk_.call("option", "add", "*TkChooseDir*Canvas.foreground", TEXT);
    // Widgets read the option database when they are created, so these entries must be in place
    // before the dialog is.
    tk_.call("option", "add", "*TkChooseDir.background", BG);
    // Queued now but run from within the call that shows the dialog, as that call does not return
    // until the dialog closes. The existence check covers an idle moment without a dialog.
    later_.after_idle([this] {
      if (!tk_.window_exists(".__tk_choosedir")) return;
      // Walks the dialog's whole widget tree with a stack, so the canvas is found by its class at
      // whatever depth it sits.
      std::vector<std::string> pending{".__tk_choosedir"};
      while (!pending.empty()) {
        const std::string w = pending.back();
        pending.pop_back();
        if (tk_.call("winfo", "class", w).str() == "Canvas")
          tk_.call(w, "configure", "-background", SURFACE_2);
        for (const tk::Obj& child : tk_.call("winfo", "children", w).to_list())
          pending.push_back(child.str());
      }
    });
  }
  std::string chosen;
  try {
    chosen = tk_.call("tk_chooseDirectory", "-parent", ".", "-initialdir", platform::to_utf8(chooser_start()),
                      "-title", "Папка для загрузок")
                 .str();
  } catch (...) {
    // The locale belongs to the whole interpreter, so it is put back on failure as well as after a
    // normal return.
    if (locale) tk_.call("::msgcat::mclocale", *locale);
    throw;
  }
  if (locale) tk_.call("::msgcat::mclocale", *locale);
  // An empty answer means that the user cancelled, and the folder stays as it is.
  if (!chosen.empty()) take_folder(platform::from_utf8(chosen));
}

// Both choosers end here. Setting the variable alone would neither store nor save the folder, so
// the change handler is called by hand. make_preferred alters a copy, giving the field the
// platform's own separators.
void OptionsPanel::take_folder(const fs::path& chosen) {
  tk_.set_var(folder_var_, platform::to_utf8(fs::path(chosen).make_preferred()));
  on_options_changed();
}

// Reads the field first, so that the folder opened is the one shown even if it has not been saved
// yet.
void OptionsPanel::open_folder() {
  read_options_from_ui();
  open_folder_(platform::from_utf8(settings_.options.folder));
}

}  // namespace pelmora
