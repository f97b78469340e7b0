#include "widgets/job_card.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace pelmora {

namespace {

constexpr int BAR_STEP_MS = 40;

// The percent at one decimal, for telling visible changes from invisible
// ones: the exact binary value correctly rounded, halves to even.
std::string rounded_percent(double percent) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, percent, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// The card's outer frame, made before the widgets that live in it.
tk::Window card_frame(const tk::Window& parent, std::string_view name, const Theme& theme) {
  const tk::Obj padding = tk::Obj::list({theme.px(12), theme.px(11), theme.px(12), theme.px(11)});
  return parent.create("ttk::frame", name, {{"-style", "Card.TFrame"}, {"-padding", padding}});
}

tk::Obj pair(int before, int after) { return tk::Obj::list({before, after}); }

// The fix buttons, unpacked until a render gives them labels.
std::array<tk::Window, JobCard::FIX_BUTTONS> fix_button_pair(const tk::Window& parent,
                                                             std::function<void(int)> on_fix) {
  auto fix = std::make_shared<std::function<void(int)>>(std::move(on_fix));
  auto button = [&](int index) {
    return parent.create("ttk::button", "fix" + std::to_string(index),
                         {{"-style", "CardFix.TButton"}, {"-takefocus", 0}}, [fix, index] {
                           if (*fix) (*fix)(index);
                         });
  };
  return {button(0), button(1)};
}

}  // namespace

JobCard::FrameGuard::~FrameGuard() {
  try {
    window.destroy();
  } catch (...) {
    // The interpreter is being torn down; its windows go with it.
  }
}

JobCard::JobCard(const tk::Window& parent, std::string_view name, Theme& theme, std::string_view icon,
                 std::function<void()> on_primary, std::function<void()> on_folder,
                 std::function<void()> on_log, std::function<void()> on_remove,
                 std::function<void()> on_select, std::function<void()> on_open,
                 std::function<void(const tk::Event&)> on_menu, std::function<void(int index)> on_fix)
    : _guard{card_frame(parent, name, theme)},
      frame(_guard.window),
      _info(frame.create("ttk::frame", "info", {{"-style", "Inner.TFrame"}})),
      _status_row(_info.create("ttk::frame", "statusrow", {{"-style", "Inner.TFrame"}})),
      _buttons(frame.create("ttk::frame", "buttons", {{"-style", "Inner.TFrame"}})),
      _fixes(frame.create("ttk::frame", "fixes", {{"-style", "Inner.TFrame"}})),
      thumbnail(frame, "thumbnail", theme, icon),
      title(_info, "title", theme.font_title, {}, {{"-style", "CardTitle.TLabel"}}),
      meta(_info, "meta", theme.font_small, {}, {{"-style", "CardMeta.TLabel"}}),
      bar(_info.create("ttk::progressbar", "bar",
                       {{"-maximum", 100}, {"-mode", "determinate"}, {"-orient", "horizontal"}})),
      status(_status_row, "status", theme.font_small, {}, {{"-style", "CardStatus.TLabel"}}),
      rate(_status_row.create("ttk::label", "rate", {{"-style", "CardStatus.TLabel"}})),
      primary_button(_buttons.create(
          "ttk::button", "primary",
          {{"-style", "CardIcon.TButton"}, {"-text", ICON_PAUSE}, {"-takefocus", 0}}, std::move(on_primary))),
      folder_button(_buttons.create(
          "ttk::button", "folder",
          {{"-style", "CardIcon.TButton"}, {"-text", ICON_FOLDER}, {"-takefocus", 0}}, std::move(on_folder))),
      log_button(_buttons.create("ttk::button", "log",
                                 {{"-style", "CardIcon.TButton"}, {"-text", ICON_LOG}, {"-takefocus", 0}},
                                 std::move(on_log))),
      remove_button(_buttons.create(
          "ttk::button", "remove", {{"-style", "CardIcon.TButton"}, {"-text", ICON_CLOSE}, {"-takefocus", 0}},
          std::move(on_remove))),
      primary_tip(primary_button, "Остановить", theme),
      fix_buttons(fix_button_pair(_fixes, std::move(on_fix))),
      _fix_gap(theme.px(6)) {
  frame.grid_columnconfigure(1, {{"-weight", 1}});
  thumbnail.window().grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nw"}, {"-padx", pair(0, theme.px(14))}});
  _info.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "nsew"}});
  _buttons.grid({{"-row", 0}, {"-column", 2}, {"-sticky", "ne"}, {"-padx", pair(theme.px(10), 0)}});
  // In the same cell, at its foot: level with the status line and the hint
  // it answers, and never taller than the card.
  _fixes.grid({{"-row", 0}, {"-column", 2}, {"-sticky", "se"}, {"-padx", pair(theme.px(10), 0)}});

  _info.grid_columnconfigure(0, {{"-weight", 1}});
  title.window().grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}});
  meta.window().grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(theme.px(1), 0)}});
  bar.grid({{"-row", 2}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pair(theme.px(9), theme.px(5))}});
  _status_row.grid({{"-row", 3}, {"-column", 0}, {"-sticky", "ew"}});

  _status_row.grid_columnconfigure(0, {{"-weight", 1}});
  status.window().grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}});
  rate.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "e"}, {"-padx", pair(theme.px(10), 0)}});

  for (const tk::Window* button : {&primary_button, &folder_button, &log_button, &remove_button})
    button->pack({{"-side", "left"}, {"-padx", pair(theme.px(1), 0)}});
  Tooltip::attach(folder_button, "Показать в папке", theme);
  Tooltip::attach(log_button, "Журнал загрузки", theme);
  Tooltip::attach(remove_button, "Убрать из списка", theme);

  // The buttons and their frame stay out: a click on a button does only
  // what the button does.
  auto select = std::make_shared<std::function<void()>>(std::move(on_select));
  auto open = std::make_shared<std::function<void()>>(std::move(on_open));
  auto menu = std::make_shared<std::function<void(const tk::Event&)>>(std::move(on_menu));
  for (const tk::Window* w : {&frame, &_info, &_status_row, &thumbnail.window(), &title.window(),
                              &meta.window(), &status.window(), &bar, &rate}) {
    w->bind(
        "<Button-1>", [select] { (*select)(); }, true);
    w->bind(
        "<Double-1>", [open] { (*open)(); }, true);
    w->bind(
        "<Button-3>", [menu](const tk::Event& e) { (*menu)(e); }, true);
  }
}

JobCard::~JobCard() {
  try {
    destroy();
  } catch (...) {
    // The interpreter is being torn down; its windows go with it.
  }
}

bool JobCard::_changed(const char* key, const std::string& value) {
  auto it = _render_cache.find(key);
  if (it != _render_cache.end() && it->second == value) return false;
  _render_cache.insert_or_assign(key, value);
  return true;
}

void JobCard::render(const CardView& view) {
  if (_destroyed) return;
  title.set_text(view.title);
  meta.set_text(view.meta);
  status.set_text(view.status);
  if (_changed("color", view.status_color)) status.window().configure({{"-foreground", view.status_color}});
  if (_changed("rate", view.rate)) rate.configure({{"-text", view.rate}});
  if (_changed("icon", view.primary_icon)) primary_button.configure({{"-text", view.primary_icon}});
  bool fixes_changed = false;
  for (int i = 0; i < FIX_BUTTONS; ++i) {
    const std::string label = i < static_cast<int>(view.fixes.size()) ? view.fixes[i] : std::string();
    if (_changed(i == 0 ? "fix0" : "fix1", label)) fixes_changed = true;
  }
  if (fixes_changed) {
    // Packed anew in their order, the first at the left.
    for (const tk::Window& button : fix_buttons) button.pack_forget();
    for (int i = 0; i < FIX_BUTTONS && i < static_cast<int>(view.fixes.size()); ++i) {
      if (view.fixes[i].empty()) continue;
      fix_buttons[i].configure({{"-text", view.fixes[i]}});
      fix_buttons[i].pack({{"-side", "left"}, {"-padx", pair(i == 0 ? 0 : _fix_gap, 0)}});
    }
  }
  // A hint already open keeps its text; the new one shows next time.
  primary_tip.text = view.primary_tip;
  if (_changed("style", view.bar_style)) bar.configure({{"-style", view.bar_style}});
  if (view.busy && !_busy) {
    _busy = true;
    bar.configure({{"-mode", "indeterminate"}});
    bar.call("start", BAR_STEP_MS);
  } else if (!view.busy) {
    stop_animation();
  }
  // A percent that is no number (which Tk would refuse) leaves the bar as it is.
  if (!_busy && std::isfinite(view.percent) && _changed("percent", rounded_percent(view.percent)))
    bar.configure({{"-value", view.percent}});
}

void JobCard::stop_animation() {
  if (_destroyed || !_busy) return;
  _busy = false;
  bar.call("stop");
  bar.configure({{"-mode", "determinate"}});
  _render_cache.erase("percent");
}

void JobCard::set_selected(bool selected) {
  if (_destroyed || selected == _selected) return;
  _selected = selected;
  frame.configure({{"-style", selected ? "CardSelected.TFrame" : "Card.TFrame"}});
}

void JobCard::destroy() {
  if (_destroyed) return;
  _destroyed = true;
  // Stopping first cancels the bar's pending step; Tk would otherwise run
  // it once more after the bar is gone.
  if (_busy && bar.exists()) bar.call("stop");
  _busy = false;
  frame.destroy();
}

}  // namespace pelmora
