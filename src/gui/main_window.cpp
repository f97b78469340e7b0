// The main window: its configuration, the layout's frames, the header and
// its showing.
#include "gui/main_window.h"

#include <algorithm>

#include "theme/logo.h"
#include "widgets/tooltip.h"

namespace pelmora {

namespace {

tk::Obj pair(int before, int after) { return tk::Obj::list({before, after}); }

// "{width}x{height}", and "+{x}+{y}" when the position is given.
std::string text_of(const WindowGeometry& g) {
  std::string text = std::to_string(g.width) + "x" + std::to_string(g.height);
  if (g.x && g.y) text += "+" + std::to_string(*g.x) + "+" + std::to_string(*g.y);
  return text;
}

}  // namespace

MainWindow::MainWindow(tk::Interp& tk, Theme& theme, const std::string& geometry,
                       std::function<void()> on_log, std::function<void()> on_settings)
    : tk_(tk),
      theme_(theme),
      root_(tk, "."),
      sections_((configure_window(geometry), build_ui(std::move(on_log), std::move(on_settings)))) {}

void enable(const tk::Window& widget, bool enabled) {
  if (widget.call("instate", "disabled").to_bool() != enabled) return;
  widget.call("state", tk::Obj::list({enabled ? "!disabled" : "disabled"}));
}

void MainWindow::configure_window(const std::string& geometry) {
  root_.wm_title(APP_NAME);
  root_.configure({{"-background", BG}});
  const int min_width = theme_.px(900), min_height = theme_.px(620);
  tk_.call("wm", "minsize", ".", min_width, min_height);
  // The saved geometry may come from a larger screen, a monitor that is gone
  // or an edited file: it is cut to the screens there are now. The virtual
  // root spans every monitor on Windows and is the screen itself on X11.
  const auto winfo = [&](const char* what) {
    return static_cast<int>(tk_.call("winfo", what, ".").to_int());
  };
  const ScreenArea area{winfo("vrootx"), winfo("vrooty"), winfo("vrootwidth"), winfo("vrootheight")};
  const std::string fitted = fit_geometry(geometry, area, min_width, min_height);
  const std::optional<WindowGeometry> saved = parse_geometry(fitted);
  requested_ = saved ? *saved : WindowGeometry{.width = theme_.px(1080), .height = theme_.px(740)};
  own_position_ = saved && saved->x.has_value();
  root_.wm_geometry(text_of(requested_));
  // Kept for the window's life: the theme holds its images for the run.
  icons_ = {theme_.image(paint_logo(64)), theme_.image(paint_logo(32))};
  tk_.call("wm", "iconphoto", ".", "-default", icons_[0], icons_[1]);
}

MainWindow::Sections MainWindow::build_ui(std::function<void()> on_log, std::function<void()> on_settings) {
  const Theme& theme = theme_;
  tk::Window outer =
      root_.create("ttk::frame", "main",
                   {{"-padding", tk::Obj::list({theme.px(18), theme.px(14), theme.px(18), theme.px(12)})}});
  outer.pack({{"-fill", "both"}, {"-expand", 1}});
  outer.grid_columnconfigure(0, {{"-weight", 1}});
  outer.grid_rowconfigure(3, {{"-weight", 1}});
  build_header(outer, std::move(on_log), std::move(on_settings));

  tk::Window panel =
      outer.create("ttk::frame", "input", {{"-style", "Panel.TFrame"}, {"-padding", theme.px(14)}});
  panel.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}});
  panel.grid_columnconfigure(0, {{"-weight", 1}});
  tk::Window links = panel.create("ttk::frame", "links", {{"-style", "Inner.TFrame"}});
  links.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}});
  tk::Window options = panel.create("ttk::frame", "options", {{"-style", "Inner.TFrame"}});
  options.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(theme.px(12), 0)}});
  tk::Window folder = panel.create("ttk::frame", "folder", {{"-style", "Inner.TFrame"}});
  folder.grid({{"-row", 2}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(theme.px(10), 0)}});

  tk::Window list_header = outer.create("ttk::frame", "list_header");
  list_header.grid(
      {{"-row", 2}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(theme.px(16), theme.px(8))}});
  tk::Window list_area = outer.create("ttk::frame", "list_area");
  list_area.grid({{"-row", 3}, {"-column", 0}, {"-sticky", "nsew"}});
  tk::Window log =
      outer.create("ttk::frame", "log", {{"-style", "Panel.TFrame"}, {"-padding", theme.px(12)}});
  log.grid({{"-row", 4}, {"-column", 0}, {"-sticky", "nsew"}, {"-pady", pair(theme.px(8), 0)}});
  tk::Window footer = outer.create("ttk::frame", "footer");
  footer.grid({{"-row", 5}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(theme.px(10), 0)}});
  return Sections{.links = links,
                  .options = options,
                  .folder = folder,
                  .list_header = list_header,
                  .list_area = list_area,
                  .log = log,
                  .footer = footer};
}

void MainWindow::build_header(const tk::Window& parent, std::function<void()> on_log,
                              std::function<void()> on_settings) {
  const Theme& theme = theme_;
  tk::Window header = parent.create("ttk::frame", "header");
  header.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(0, theme.px(12))}});
  header.grid_columnconfigure(1, {{"-weight", 1}});
  logo_ = theme_.image(paint_logo(theme.px(34)));
  header.create("ttk::label", "logo", {{"-image", logo_}})
      .grid({{"-row", 0}, {"-column", 0}, {"-padx", pair(0, theme.px(10))}});
  header.create("ttk::label", "title", {{"-text", APP_NAME}, {"-style", "Heading.TLabel"}})
      .grid({{"-row", 0}, {"-column", 1}, {"-sticky", "w"}});
  tk::Window log_toggle =
      header.create("ttk::button", "log",
                    {{"-text", ICON_LOG}, {"-style", "Icon.TButton"}, {"-takefocus", 0}}, std::move(on_log));
  log_toggle.grid({{"-row", 0}, {"-column", 2}, {"-padx", pair(0, theme.px(2))}});
  Tooltip::attach(log_toggle, "Журнал", theme);
  tk::Window settings_button = header.create(
      "ttk::button", "settings", {{"-text", ICON_SETTINGS}, {"-style", "Icon.TButton"}, {"-takefocus", 0}},
      std::move(on_settings));
  settings_button.grid({{"-row", 0}, {"-column", 3}});
  Tooltip::attach(settings_button, "Настройки", theme);
}

bool MainWindow::alive() const {
  try {
    return tk_.window_exists(".");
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
bool MainWindow::show() {
  const bool input_methods = tk_.call("tk", "useinputmethods").to_bool();
  if (input_methods) tk_.call("tk", "useinputmethods", 0);
  tk_.update_idletasks();
  fit_minimum_width();
  root_.wm_attribute("-alpha", 0.0);
  root_.wm_deiconify();
  tk_.update();
  // A close request that came while the window was first drawn has been
  // handled by that update: the application has ended, nothing is shown.
  if (!alive()) return false;
  if (input_methods) tk_.call("tk", "useinputmethods", 1);
  theme_.style_title_bar(".", BG);
  root_.wm_attribute("-alpha", 1.0);
  shown_at_ = std::pair{root_.rootx(), root_.rooty()};
  return true;
}

// The option row does not wrap: the window is never narrower than the row
// needs, as the fonts and the scale make it, with the paddings around it (the
// outer frame's and the input panel's), so that every control of the row,
// "Субтитры" the last, stays whole. Never less than px(900).
void MainWindow::fit_minimum_width() {
  const int outer = 2 * theme_.px(18), panel = 2 * theme_.px(14);
  const int needed = sections_.options.reqwidth() + outer + panel;
  const int min_width = std::max(theme_.px(900), needed), min_height = theme_.px(620);
  tk_.call("wm", "minsize", ".", min_width, min_height);
  // The size asked for before (the default or the saved one) grows to it.
  if (requested_.width < min_width) {
    requested_.width = min_width;
    root_.wm_geometry(text_of(requested_));
  }
}

std::string MainWindow::geometry_to_save() {
  const std::string geometry = root_.wm_geometry();
  if (!own_position_ && shown_at_ && *shown_at_ != std::pair{root_.rootx(), root_.rooty()})
    own_position_ = true;
  if (own_position_) return geometry;
  const std::optional<WindowGeometry> g = parse_geometry(geometry);
  if (!g) return geometry;
  return text_of(WindowGeometry{.width = g->width, .height = g->height});
}

}  // namespace pelmora
