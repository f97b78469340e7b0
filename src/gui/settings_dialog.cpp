// The settings window: its rows, the cookies-file chooser, the checks and
// saving.
#include "gui/settings_dialog.h"

#include <charconv>
#include <filesystem>

#include "engine/unicode_text.h"
#include "platform/utf8_path.h"
#include "widgets/dialogs.h"
#include "widgets/edit_menu.h"

namespace pelmora {

// The entry with the empty key must stay first, because browser_label falls back to the front of
// the table. Labels must differ from one another: save() finds the key again by the label shown.
const std::array<Choice, 8> BROWSERS = {{
    {"", "Не использовать"},
    {"firefox", "Firefox"},
    {"chrome", "Chrome"},
    {"edge", "Edge"},
    {"brave", "Brave"},
    {"opera", "Opera"},
    {"vivaldi", "Vivaldi"},
    {"chromium", "Chromium"},
}};

std::string settings_problem(std::string_view proxy, std::string_view speed_limit,
                             std::string_view cookies_file) {
  // Stripping comes before the tests for emptiness, so a field holding only blanks counts as not
  // filled in and passes.
  proxy = strip_space(proxy);
  speed_limit = strip_space(speed_limit);
  cookies_file = strip_space(cookies_file);
  if (!proxy.empty() && !is_valid_proxy(proxy))
    return "Адрес прокси должен выглядеть так: socks5://127.0.0.1:1080 или http://host:port";
  if (!speed_limit.empty() && !parse_speed_limit(speed_limit))
    return "Ограничение скорости должно быть положительным числом.";
  if (!cookies_file.empty()) {
    std::error_code ec;
    // A folder fails this check as well as a missing file, and with the error code a failed lookup
    // gives the same message instead of an exception.
    if (!std::filesystem::is_regular_file(platform::from_utf8(cookies_file), ec))
      return "Файл cookies не найден.";
  }
  return {};
}

namespace {

// Tk's two-sided padding: left and right for -padx, top and bottom for -pady. So pair(0, 14)
// leaves nothing before the widget and 14 pixels after it.
tk::Obj pair(int before, int after) { return tk::Obj::list({before, after}); }

tk::Obj labels(std::span<const Choice> table) {
  std::vector<std::string> out;
  for (const Choice& c : table) out.emplace_back(c.label);
  return tk::Obj::strings(out);
}

// The browser label for a stored key; "Не использовать" for a key the table
// does not know.
std::string_view browser_label(std::string_view key) {
  for (const Choice& c : BROWSERS)
    if (c.key == key) return c.label;
  return BROWSERS.front().label;
}

}  // namespace

// The window and its Tk variables have fixed names, and Tk variables are global, so two of these
// dialogs cannot be open at once. The variables are filled from the settings before build() links
// the inputs to them; from then on the inputs edit only the variables, and save() alone copies
// them back.
SettingsDialog::SettingsDialog(tk::Interp& interp, Theme& app_theme, Settings& app_settings,
                               std::function<void()> saved, bool cookies_first)
    : tk(interp),
      theme(app_theme),
      settings(app_settings),
      on_saved(std::move(saved)),
      window(tk::Window(interp, ".").create("toplevel", "settings", {{"-background", SURFACE}})),
      browser_var("pelmora_settings_browser"),
      file_var("pelmora_settings_file"),
      proxy_var("pelmora_settings_proxy"),
      limit_var("pelmora_settings_limit"),
      parallel_var("pelmora_settings_parallel"),
      notify_var("pelmora_settings_notify"),
      watch_var("pelmora_settings_watch") {
  // Hidden while it is being built, so the user does not see a half-filled window jump to its
  // place.
  window.wm_withdraw();
  window.wm_title("Настройки");
  const tk::Window root(tk, ".");
  window.wm_transient(root);
  window.wm_resizable(false, false);
  const Options& o = settings.options;
  // The box works with labels, not keys, so the stored key is translated here and turned back in
  // save().
  tk.set_var(browser_var, browser_label(o.cookies_browser));
  tk.set_var(file_var, o.cookies_file);
  tk.set_var(proxy_var, o.proxy);
  tk.set_var(limit_var, o.speed_limit_mb);
  tk.set_var(parallel_var, std::to_string(settings.parallel));
  // 1 and 0 are the values a Tk checkbutton writes by default, and save() compares with "1".
  tk.set_var(notify_var, settings.notify_when_done ? 1 : 0);
  tk.set_var(watch_var, settings.watch_clipboard ? 1 : 0);
  build();
  show_centered(window, root, theme, SURFACE);
  // Tk refuses a grab on a window that is not on the screen, so this has to follow show_centered.
  window.grab_set();
  if (cookies_first) browser_box->focus();
}

// The window may be long closed by saving, "Отмена" or Escape. Whatever destroy() throws is held
// back here, since an exception leaving a destructor ends the program.
SettingsDialog::~SettingsDialog() {
  try {
    window.destroy();
  } catch (...) {
    // The interpreter is on its way out with the window.
  }
}

// Lays out one grid of three columns: the label, the input, which takes the spare width, and the
// browse button. Row numbers are written out by hand from 0 to 10, so inserting a row means
// renumbering those below it.
void SettingsDialog::build() {
  tk::Window inner =
      window.create("ttk::frame", "inner", {{"-style", "Inner.TFrame"}, {"-padding", theme.px(20)}});
  inner.pack({{"-fill", "both"}, {"-expand", 1}});
  inner.grid_columnconfigure(1, {{"-weight", 1}});
  auto row_label = [&](int row, std::string_view text) {
    // The widget's name comes from its row, as in "label3", so a row can have only one label made
    // this way.
    inner.create("ttk::label", "label" + std::to_string(row), {{"-text", text}, {"-style", "Panel.TLabel"}})
        .grid({{"-row", row},
               {"-column", 0},
               {"-sticky", "w"},
               {"-pady", theme.px(5)},
               {"-padx", pair(0, theme.px(14))}});
  };
  // A choice takes effect only on saving: the box just drops the highlight.
  auto clear_selection = [](const tk::Window& box) {
    // The binding keeps its own copy of the window handle, because it fires long after the
    // reference passed in has ended.
    box.bind("<<ComboboxSelected>>", [box] { box.call("selection", "clear"); });
  };

  row_label(0, "Cookies из браузера");
  // Being readonly, the box accepts only entries of the list, so the variable holds a label from
  // BROWSERS when save() looks up its key.
  browser_box = inner.create("ttk::combobox", "browser",
                             {{"-textvariable", browser_var},
                              {"-state", "readonly"},
                              {"-width", 20},
                              {"-values", labels(BROWSERS)}});
  browser_box->grid({{"-row", 0}, {"-column", 1}, {"-sticky", "w"}});
  clear_selection(*browser_box);

  row_label(1, "Или файл cookies.txt");
  file_entry = inner.create("ttk::entry", "file", {{"-textvariable", file_var}, {"-width", 44}});
  file_entry->grid({{"-row", 1}, {"-column", 1}, {"-sticky", "ew"}});
  edit_menu(*file_entry);
  // The callback holds `this`, so the dialog object has to stay in place for as long as its window
  // is open; the destructor closes the window for that reason.
  browse_button = inner.create("ttk::button", "browse", {{"-text", "Обзор…"}, {"-style", "Panel.TButton"}},
                               [this] { choose_file(); });
  browse_button->grid({{"-row", 1}, {"-column", 2}, {"-padx", pair(theme.px(8), 0)}});

  inner
      .create(
          "ttk::label", "hint",
          {{"-text",
            "Cookies нужны для закрытых видео и сайтов с обязательным входом. Chrome и Edge часто не дают их "
            "прочитать: надёжнее Firefox или файл cookies.txt. Файл cookies даёт доступ к вашему аккаунту, "
            "не "
            "передавайте его никому."},
           {"-style", "PanelDim.TLabel"},
           {"-justify", "left"},
           {"-wraplength", theme.px(500)}})
      .grid({{"-row", 2},
             {"-column", 0},
             {"-columnspan", 3},
             {"-sticky", "w"},
             {"-pady", pair(theme.px(2), theme.px(12))}});

  row_label(3, "Прокси");
  proxy_entry = inner.create("ttk::entry", "proxy", {{"-textvariable", proxy_var}});
  proxy_entry->grid({{"-row", 3}, {"-column", 1}, {"-sticky", "ew"}});
  edit_menu(*proxy_entry);
  inner.create("ttk::label", "example", {{"-text", "socks5://127.0.0.1:1080"}, {"-style", "PanelDim.TLabel"}})
      .grid({{"-row", 4},
             {"-column", 1},
             {"-columnspan", 2},
             {"-sticky", "w"},
             {"-pady", pair(0, theme.px(6))}});

  row_label(5, "Ограничение скорости");
  // The entry and its unit share one grid cell through a frame of their own: Tk does not let pack
  // and grid manage children of the same parent.
  tk::Window limit_row = inner.create("ttk::frame", "limit", {{"-style", "Inner.TFrame"}});
  limit_row.grid({{"-row", 5}, {"-column", 1}, {"-sticky", "w"}});
  limit_entry = limit_row.create("ttk::entry", "entry", {{"-textvariable", limit_var}, {"-width", 8}});
  limit_entry->pack({{"-side", "left"}});
  limit_row
      .create("ttk::label", "unit",
              {{"-text", "МБ/с, пусто: без ограничения"}, {"-style", "PanelDim.TLabel"}})
      .pack({{"-side", "left"}, {"-padx", pair(theme.px(8), 0)}});

  row_label(6, "Загрузок одновременно");
  std::vector<std::string> counts;
  // Offers the same range that save() accepts, 1 to MAX_PARALLEL inclusive.
  for (int n = 1; n <= MAX_PARALLEL; ++n) counts.push_back(std::to_string(n));
  parallel_box = inner.create("ttk::combobox", "parallel",
                              {{"-textvariable", parallel_var},
                               {"-state", "readonly"},
                               {"-width", 4},
                               {"-values", tk::Obj::strings(counts)}});
  parallel_box->grid({{"-row", 6}, {"-column", 1}, {"-sticky", "w"}});
  clear_selection(*parallel_box);

  notify_check = inner.create("ttk::checkbutton", "notify",
                              {{"-text", "Уведомлять, когда загрузки завершены"}, {"-variable", notify_var}});
  notify_check->grid({{"-row", 7},
                      {"-column", 0},
                      {"-columnspan", 3},
                      {"-sticky", "w"},
                      {"-pady", pair(theme.px(10), theme.px(3))}});
  watch_check = inner.create("ttk::checkbutton", "watch",
                             {{"-text", "Предлагать скопированные ссылки"}, {"-variable", watch_var}});
  watch_check->grid(
      {{"-row", 8}, {"-column", 0}, {"-columnspan", 3}, {"-sticky", "w"}, {"-pady", pair(theme.px(3), 0)}});

  error_label =
      inner.create("ttk::label", "error", {{"-style", "PanelNotice.TLabel"}, {"-wraplength", theme.px(500)}});
  error_label->grid(
      {{"-row", 9}, {"-column", 0}, {"-columnspan", 3}, {"-sticky", "w"}, {"-pady", pair(theme.px(8), 0)}});

  tk::Window buttons = inner.create("ttk::frame", "buttons", {{"-style", "Inner.TFrame"}});
  buttons.grid(
      {{"-row", 10}, {"-column", 0}, {"-columnspan", 3}, {"-sticky", "e"}, {"-pady", pair(theme.px(14), 0)}});
  save_button = buttons.create("ttk::button", "save", {{"-text", "Сохранить"}, {"-style", "Accent.TButton"}},
                               [this] { save(); });
  save_button->pack({{"-side", "left"}, {"-padx", pair(0, theme.px(8))}});
  // Closing needs only the window handle. The typed values stay behind in the Tk variables, and
  // the next dialog overwrites them from the settings.
  cancel_button = buttons.create("ttk::button", "cancel", {{"-text", "Отмена"}, {"-style", "Panel.TButton"}},
                                 [w = window] { w.destroy(); });
  cancel_button->pack({{"-side", "left"}});

  // Tk passes a key event on to the toplevel of the focused widget, so Escape works from any input
  // of the dialog.
  window.bind("<Escape>", [w = window] { w.destroy(); });
}

void SettingsDialog::choose_file() {
  const std::string chosen =
      tk.call("tk_getOpenFile", "-parent", window.path(), "-title", "Файл cookies", "-filetypes",
              tk::Obj::list({tk::Obj::list({"Файл cookies", "*.txt"}), tk::Obj::list({"Все файлы", "*.*"})}))
          .str();
  // The chooser answers with an empty string when it is cancelled; what the entry held before then
  // stays.
  if (chosen.empty()) return;
  // Tk returns paths with forward slashes. On Windows C:/dl/cookies.txt becomes C:\dl\cookies.txt;
  // on Linux the path is unchanged. The file itself is checked only on saving.
  tk.set_var(file_var, platform::to_utf8(platform::from_utf8(chosen).make_preferred()));
}

// Everything is checked before the first setting is written, so a refused text leaves the settings
// untouched and the dialog open for correction.
void SettingsDialog::save() {
  // Trims the way settings_problem does, so the text stored is exactly the text that was checked.
  auto typed = [&](const std::string& var) { return std::string(strip_space(tk.get_var(var).str())); };
  const std::string proxy = typed(proxy_var), limit = typed(limit_var), file = typed(file_var);
  const std::string problem = settings_problem(proxy, limit, file);
  // Set before the return and also when there is no problem, which clears the message of an
  // earlier attempt.
  error_label->configure({{"-text", problem}});
  if (!problem.empty()) return;
  Options& o = settings.options;
  o.cookies_browser = key_of(BROWSERS, tk.get_var(browser_var).str());
  o.cookies_file = file;
  o.proxy = proxy;
  o.speed_limit_mb = limit;
  const std::string count = tk.get_var(parallel_var).str();
  int parallel = 0;
  // The whole text must be a number in range: "3" is taken, while "3x" stops short of the end, an
  // empty text gives an error and 0 is out of range. In such cases the previous limit stays.
  const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), parallel);
  if (ec == std::errc() && end == count.data() + count.size() && parallel >= 1 && parallel <= MAX_PARALLEL)
    settings.parallel = parallel;
  settings.notify_when_done = tk.get_var(notify_var).str() == "1";
  settings.watch_clipboard = tk.get_var(watch_var).str() == "1";
  // Runs after the last setting is written, so the callback sees the complete new values. It must
  // not delete this dialog, whose window is still used on the next line.
  on_saved();
  // Only the Tk window goes; the object remains, with is_open() false, until its owner drops it.
  window.destroy();
}

}  // namespace pelmora
