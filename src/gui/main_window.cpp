// The main window: its configuration, every widget in it, and its showing.
#include "gui/app.h"
#include "theme/logo.h"
#include "widgets/edit_menu.h"
#include "widgets/elided_label.h"
#include "widgets/link_input.h"
#include "widgets/scroll_frame.h"
#include "widgets/tooltip.h"

namespace pelmora {

namespace {

tk::Obj pair(int before, int after) { return tk::Obj::list({before, after}); }

}  // namespace

void App::_configure_window() {
  root.wm_title(APP_NAME);
  root.configure({{"-background", BG}});
  const int min_width = theme.px(900), min_height = theme.px(620);
  tk.call("wm", "minsize", ".", min_width, min_height);
  // The saved geometry may come from a larger screen, a monitor that is gone
  // or an edited file: it is cut to the screens there are now. The virtual
  // root spans every monitor on Windows and is the screen itself on X11.
  const auto winfo = [&](const char* what) { return static_cast<int>(tk.call("winfo", what, ".").to_int()); };
  const ScreenArea area{winfo("vrootx"), winfo("vrooty"), winfo("vrootwidth"), winfo("vrootheight")};
  const std::string fitted = fit_geometry(settings.geometry, area, min_width, min_height);
  if (!fitted.empty())
    root.wm_geometry(fitted);
  else
    root.wm_geometry(std::to_string(theme.px(1080)) + "x" + std::to_string(theme.px(740)));
  // Kept for the window's life: the theme holds its images for the run.
  _icons = {theme.image(paint_logo(64)), theme.image(paint_logo(32))};
  tk.call("wm", "iconphoto", ".", "-default", _icons[0], _icons[1]);
}

void App::_build_ui() {
  tk::Window outer =
      root.create("ttk::frame", "main",
                  {{"-padding", tk::Obj::list({theme.px(18), theme.px(14), theme.px(18), theme.px(12)})}});
  outer.pack({{"-fill", "both"}, {"-expand", 1}});
  outer.grid_columnconfigure(0, {{"-weight", 1}});
  outer.grid_rowconfigure(3, {{"-weight", 1}});
  _build_header(outer);
  _build_input_panel(outer);
  _build_list_header(outer);
  _build_list_area(outer);
  _build_log_panel(outer);
  _build_footer(outer);

  // Window-wide bindings.
  _bind_keys();
  tk.bind_wheel("all", [this](int delta, std::string_view widget) {
    if (list) list->on_wheel(delta, widget);
  });
}

void App::_build_header(const tk::Window& parent) {
  tk::Window header = parent.create("ttk::frame", "header");
  header.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(0, theme.px(12))}});
  header.grid_columnconfigure(1, {{"-weight", 1}});
  _logo = theme.image(paint_logo(theme.px(34)));
  header.create("ttk::label", "logo", {{"-image", _logo}})
      .grid({{"-row", 0}, {"-column", 0}, {"-padx", pair(0, theme.px(10))}});
  header.create("ttk::label", "title", {{"-text", APP_NAME}, {"-style", "Heading.TLabel"}})
      .grid({{"-row", 0}, {"-column", 1}, {"-sticky", "w"}});
  log_toggle = header.create("ttk::button", "log",
                             {{"-text", ICON_LOG}, {"-style", "Icon.TButton"}, {"-takefocus", 0}},
                             [this] { _toggle_log(); });
  log_toggle->grid({{"-row", 0}, {"-column", 2}, {"-padx", pair(0, theme.px(2))}});
  Tooltip::attach(*log_toggle, "Журнал", theme);
  tk::Window settings_button = header.create(
      "ttk::button", "settings", {{"-text", ICON_SETTINGS}, {"-style", "Icon.TButton"}, {"-takefocus", 0}},
      [this] { _open_settings(); });
  settings_button.grid({{"-row", 0}, {"-column", 3}});
  Tooltip::attach(settings_button, "Настройки", theme);
}

void App::_build_input_panel(const tk::Window& parent) {
  tk::Window panel =
      parent.create("ttk::frame", "input", {{"-style", "Panel.TFrame"}, {"-padding", theme.px(14)}});
  panel.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}});
  panel.grid_columnconfigure(0, {{"-weight", 1}});

  // Link row.
  tk::Window link_row = panel.create("ttk::frame", "links", {{"-style", "Inner.TFrame"}});
  link_row.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}});
  link_row.grid_columnconfigure(0, {{"-weight", 1}});
  url_input =
      std::make_unique<LinkInput>(link_row, "url", theme, "Вставьте одну или несколько ссылок на видео");
  url_input->window().grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}});
  url_text = url_input->text;
  paste_button = link_row.create("ttk::button", "paste", {{"-text", "Вставить"}, {"-style", "Panel.TButton"}},
                                 [this] { _paste_clipboard(); });
  paste_button->grid({{"-row", 0},
                      {"-column", 1},
                      {"-sticky", "n"},
                      {"-padx", pair(theme.px(8), 0)},
                      {"-ipady", theme.px(2)}});
  download_button =
      link_row.create("ttk::button", "download", {{"-text", "Скачать"}, {"-style", "Accent.TButton"}},
                      [this] { _add_from_text(); });
  download_button->grid({{"-row", 0},
                         {"-column", 2},
                         {"-sticky", "n"},
                         {"-padx", pair(theme.px(8), 0)},
                         {"-ipady", theme.px(2)}});
  notice_label = link_row.create("ttk::label", "notice", {{"-style", "PanelNotice.TLabel"}});
  notice_label->grid(
      {{"-row", 1}, {"-column", 0}, {"-columnspan", 3}, {"-sticky", "w"}, {"-pady", pair(theme.px(5), 0)}});
  notice_label->grid_remove();

  url_text->bind("<Return>", [this] { _on_url_return(); });
  // Without its own binding Shift+Return would reach the <Return> one; this
  // one lets the text widget insert the line break.
  url_text->bind("<Shift-Return>", [] {});
  url_input->window().bind("<<LinkInputChanged>>", [this] { _show_notice(""); });

  // Option row.
  tk::Window options = panel.create("ttk::frame", "options", {{"-style", "Inner.TFrame"}});
  options.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(theme.px(12), 0)}});
  quality_var = "pelmora_quality";
  container_var = "pelmora_container";
  folder_var = "pelmora_folder";
  h264_var = "pelmora_h264";
  playlist_var = "pelmora_playlist";
  subtitles_var = "pelmora_subtitles";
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
  quality_box = options.create("ttk::combobox", "quality",
                               {{"-state", "readonly"},
                                {"-width", 21},
                                {"-values", labels_of(QUALITIES)},
                                {"-textvariable", quality_var}});
  pack_after(*quality_box, theme.px(16));
  pack_after(
      options.create("ttk::label", "container_label", {{"-text", "Контейнер"}, {"-style", "Panel.TLabel"}}),
      theme.px(8));
  container_box = options.create("ttk::combobox", "container",
                                 {{"-state", "readonly"},
                                  {"-width", 5},
                                  {"-values", labels_of(CONTAINERS)},
                                  {"-textvariable", container_var}});
  pack_after(*container_box, theme.px(20));
  for (const tk::Window& box : {*quality_box, *container_box}) {
    box.bind("<<ComboboxSelected>>", [this, box] {
      box.call("selection", "clear");
      _on_options_changed();
    });
  }
  h264_check =
      options.create("ttk::checkbutton", "h264", {{"-text", "Совместимый H.264"}, {"-variable", h264_var}},
                     [this] { _on_options_changed(); });
  pack_after(*h264_check, theme.px(18));
  Tooltip::attach(*h264_check,
                  "Файл откроется на любом устройстве. Самые высокие разрешения могут быть доступны только в "
                  "других кодеках.",
                  theme);
  playlist_check = options.create("ttk::checkbutton", "playlist",
                                  {{"-text", "Весь плейлист"}, {"-variable", playlist_var}},
                                  [this] { _on_options_changed(); });
  pack_after(*playlist_check, theme.px(18));
  subtitles_check =
      options.create("ttk::checkbutton", "subtitles", {{"-text", "Субтитры"}, {"-variable", subtitles_var}},
                     [this] { _on_options_changed(); });
  subtitles_check->pack({{"-side", "left"}});
  Tooltip::attach(*subtitles_check, "Русские и английские субтитры отдельными файлами .srt", theme);

  // Folder row.
  tk::Window folder_row = panel.create("ttk::frame", "folder", {{"-style", "Inner.TFrame"}});
  folder_row.grid({{"-row", 2}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(theme.px(10), 0)}});
  folder_row.grid_columnconfigure(1, {{"-weight", 1}});
  folder_row.create("ttk::label", "label", {{"-text", "Папка"}, {"-style", "Panel.TLabel"}})
      .grid({{"-row", 0}, {"-column", 0}, {"-padx", pair(0, theme.px(8))}});
  folder_entry = folder_row.create("ttk::entry", "entry", {{"-textvariable", folder_var}});
  folder_entry->grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ew"}, {"-padx", pair(0, theme.px(8))}});
  folder_entry->bind("<FocusOut>", [this] { _on_options_changed(); });
  edit_menu(*folder_entry);
  folder_row
      .create("ttk::button", "browse", {{"-text", "Обзор…"}, {"-style", "Panel.TButton"}},
              [this] { _choose_folder(); })
      .grid({{"-row", 0}, {"-column", 2}, {"-padx", pair(0, theme.px(8))}});
  folder_row
      .create("ttk::button", "open", {{"-text", "Открыть"}, {"-style", "Panel.TButton"}},
              [this] { _open_folder(); })
      .grid({{"-row", 0}, {"-column", 3}});
}

void App::_build_list_header(const tk::Window& parent) {
  tk::Window header = parent.create("ttk::frame", "list_header");
  header.grid({{"-row", 2}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(theme.px(16), theme.px(8))}});
  header.grid_columnconfigure(2, {{"-weight", 1}});
  header.create("ttk::label", "title", {{"-text", "Загрузки"}, {"-style", "Section.TLabel"}})
      .grid({{"-row", 0}, {"-column", 0}, {"-padx", pair(0, theme.px(12))}});
  summary_label = header.create("ttk::label", "summary", {{"-style", "Muted.TLabel"}});
  summary_label->grid({{"-row", 0}, {"-column", 1}, {"-padx", pair(0, theme.px(14))}});
  total_bar = header.create(
      "ttk::progressbar", "total",
      {{"-maximum", 100}, {"-style", "Total.Horizontal.TProgressbar"}, {"-orient", "horizontal"}});
  total_bar->grid({{"-row", 0}, {"-column", 2}, {"-sticky", "ew"}, {"-padx", pair(0, theme.px(14))}});
  clear_button = header.create("ttk::button", "clear", {{"-text", "Очистить готовые"}, {"-style", "TButton"}},
                               [this] { _clear_finished(); });
  clear_button->grid({{"-row", 0}, {"-column", 3}, {"-sticky", "e"}});
}

void App::_build_list_area(const tk::Window& parent) {
  tk::Window area = parent.create("ttk::frame", "list_area");
  area.grid({{"-row", 3}, {"-column", 0}, {"-sticky", "nsew"}});
  area.grid_rowconfigure(0, {{"-weight", 1}});
  area.grid_columnconfigure(0, {{"-weight", 1}});
  list = std::make_unique<ScrollFrame>(area, "list", theme);
  list->frame.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  list->canvas.bind("<Button-1>", [this] { _select(std::nullopt); });

  empty_view = area.create("ttk::frame", "empty");
  empty_view->grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  empty_view->grid_columnconfigure(0, {{"-weight", 1}});
  empty_view->grid_rowconfigure(0, {{"-weight", 1}});
  empty_view->grid_rowconfigure(4, {{"-weight", 2}});
  empty_view->create("ttk::label", "icon", {{"-text", ICON_DOWNLOAD}, {"-style", "EmptyIcon.TLabel"}})
      .grid({{"-row", 1}, {"-column", 0}, {"-pady", pair(0, theme.px(10))}});
  empty_view
      ->create("ttk::label", "title",
               {{"-text", "Здесь появятся ваши загрузки"}, {"-style", "Section.TLabel"}})
      .grid({{"-row", 2}, {"-column", 0}});
  empty_view
      ->create("ttk::label", "sites",
               {{"-text", "YouTube, VK, Rutube, Twitch и сотни других сайтов"}, {"-style", "Muted.TLabel"}})
      .grid({{"-row", 3}, {"-column", 0}, {"-pady", pair(theme.px(4), 0)}});
}

void App::_build_log_panel(const tk::Window& parent) {
  log_panel = parent.create("ttk::frame", "log", {{"-style", "Panel.TFrame"}, {"-padding", theme.px(12)}});
  log_panel->grid({{"-row", 4}, {"-column", 0}, {"-sticky", "nsew"}, {"-pady", pair(theme.px(8), 0)}});
  log_panel->grid_columnconfigure(0, {{"-weight", 1}});
  log_panel->grid_rowconfigure(1, {{"-weight", 1}});
  log_title = std::make_unique<ElidedLabel>(*log_panel, "title", theme.font_small, "",
                                            tk::Options{{"-style", "PanelDim.TLabel"}});
  log_title->window().grid(
      {{"-row", 0}, {"-column", 0}, {"-columnspan", 2}, {"-sticky", "ew"}, {"-pady", pair(0, theme.px(6))}});
  log_text = log_panel->create("text", "text",
                               {{"-height", 8},
                                {"-wrap", "word"},
                                {"-state", "disabled"},
                                {"-font", theme.font_mono},
                                {"-background", SURFACE},
                                {"-foreground", TEXT_2},
                                {"-insertbackground", TEXT},
                                {"-selectbackground", ACCENT},
                                {"-selectforeground", ON_ACCENT},
                                {"-relief", "flat"},
                                {"-borderwidth", 0},
                                {"-highlightthickness", 0}});
  log_text->grid({{"-row", 1}, {"-column", 0}, {"-sticky", "nsew"}});
  tk::Window bar = log_panel->create("ttk::scrollbar", "bar",
                                     {{"-orient", "vertical"}, {"-style", "Log.Vertical.TScrollbar"}});
  bar.grid({{"-row", 1}, {"-column", 1}, {"-sticky", "ns"}});
  bar.configure({{"-command", tk::Obj::list({log_text->path(), "yview"})}});
  log_text->configure({{"-yscrollcommand", tk::Obj::list({bar.path(), "set"})}});
  log_panel->grid_remove();
  _render_log();
}

void App::_build_footer(const tk::Window& parent) {
  tk::Window footer = parent.create("ttk::frame", "footer");
  footer.grid({{"-row", 5}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(theme.px(10), 0)}});
  footer.grid_columnconfigure(0, {{"-weight", 1}});
  engine_label = footer.create("ttk::label", "engine", {{"-style", "Dim.TLabel"}});
  engine_label->grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}});
  update_button =
      footer.create("ttk::button", "update", {{"-text", "Обновить yt-dlp"}, {"-style", "TButton"}},
                    [this] { _update_engine(); });
  update_button->grid({{"-row", 0}, {"-column", 1}, {"-sticky", "e"}});
}

bool App::_window_alive() const {
  try {
    return tk.window_exists(".");
  } catch (const tk::TclError&) {
    return false;  // Tk's window commands fail once "." is destroyed
  }
}

// Tk 8.6 on X11 gives every window an input context of its own when the
// window receives its first event of any kind, at two round trips to the
// display each: some sixty while the window is first drawn. Only a window
// with the keyboard focus needs one, so input methods are off while the
// window is first drawn; each window gets its context with its next event,
// the link field with its focus.
void App::_show_window() {
  const bool input_methods = tk.call("tk", "useinputmethods").to_bool();
  if (input_methods) tk.call("tk", "useinputmethods", 0);
  tk.update_idletasks();
  root.wm_attribute("-alpha", 0.0);
  root.wm_deiconify();
  tk.update();
  // A close request that came while the window was first drawn has been
  // handled by that update: the application has ended, nothing is shown.
  if (!_window_alive()) return;
  if (input_methods) tk.call("tk", "useinputmethods", 1);
  theme.style_title_bar(".", BG);
  root.wm_attribute("-alpha", 1.0);
  url_text->focus();
}

}  // namespace pelmora
