/*
 * Builds modal dialogs from a message and a row of buttons, and blocks the caller until one is
 * answered. The public functions differ only in the buttons they pass and in how they read the
 * returned value; _modal creates the widgets, has show_centered place and reveal them, then runs
 * the event loop until the window is destroyed. A followed dialog also polls a function on a
 * timer, which may rewrite the text or close the dialog by itself.
 */
#include "widgets/dialogs.h"

#include <memory>
#include <stdexcept>

namespace pelmora {

namespace {

// Division rounding towards minus infinity.
int floor_div(int a, int b) {
  // C++ division truncates towards zero: -99 / 2 gives -49 with remainder -1, so the differing
  // signs take it down to -50.
  int q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A child name not yet taken in `parent`, so that a dialog may open over
// another one.
std::string free_child_name(const tk::Window& parent) {
  for (int i = 1;; ++i) {
    std::string name = "dialog" + std::to_string(i);
    if (!parent.interp().window_exists(parent.child_path(name))) return name;
  }
}

// Keeps an open dialog's message in step with what it follows.
struct Follower {
  tk::Interp& tk;
  tk::Window dialog;
  tk::Window text;
  FollowedMessage message;
  std::function<void(int)> close;
  int end_value;
  std::string shown;
  tk::Timer timer;

  // The callback's shared pointer keeps the follower alive while a tick is pending.
  static void arm(const std::shared_ptr<Follower>& self) {
    self->timer = self->tk.after(FOLLOW_INTERVAL, [self] { self->tick(self); });
  }
  void tick(const std::shared_ptr<Follower>& self) {
    // A button may have closed the dialog since the last tick; returning without arming ends the
    // polling.
    if (!dialog.exists()) return;
    const std::optional<std::string> now = message();
    // No message means the wait is over: the dialog closes as if its first button had been
    // pressed.
    if (!now) {
      close(end_value);
      return;
    }
    if (*now != shown) {
      text.configure({{"-text", *now}});
      shown = *now;
    }
    arm(self);
  }
};

}  // namespace

std::pair<int, int> centered_position(int parent_x, int parent_y, int parent_width, int parent_height,
                                      int width, int height) {
  // A 400x250 dialog over a 1000x700 parent at (100, 50) lands at (400, 200): half the spare
  // width, but a third of the spare height.
  int x = parent_x + floor_div(parent_width - width, 2);
  int y = parent_y + floor_div(parent_height - height, 3);
  return {x < 0 ? 0 : x, y < 0 ? 0 : y};
}

void show_centered(const tk::Window& window, const tk::Window& parent, Theme& theme,
                   std::string_view caption) {
  tk::Interp& tk = window.interp();
  // The requested size is known only after the idle tasks have laid the widgets out.
  tk.update_idletasks();
  auto [x, y] = centered_position(parent.rootx(), parent.rooty(), parent.width(), parent.height(),
                                  window.reqwidth(), window.reqheight());
  window.wm_geometry("+" + std::to_string(x) + "+" + std::to_string(y));
  // Shown fully transparent until the title bar has its colour: the user
  // never sees it light.
  window.wm_attribute("-alpha", 0.0);
  window.wm_deiconify();
  // This runs pending events, and a callback among them may destroy the window.
  tk.update();
  if (!window.exists()) return;
  theme.style_title_bar(window.path(), caption);
  window.wm_attribute("-alpha", 1.0);
}

int _modal(const tk::Window& parent, Theme& theme, std::string_view title, std::string_view message,
           const std::vector<DialogButton>& buttons, const FollowedMessage& follow) {
  if (buttons.empty()) throw std::invalid_argument("a dialog needs a button");
  // Preset to the last button's value, which stands if the window goes without close being called.
  // Shared, because the callbacks hold it too.
  auto result = std::make_shared<int>(buttons.back().value);
  tk::Interp& tk = parent.interp();
  std::shared_ptr<Follower> follower;

  tk::Window dialog = parent.create("toplevel", free_child_name(parent), {{"-background", SURFACE}});
  try {
    // Hidden before any idle task runs, or it could flash up unplaced.
    dialog.wm_withdraw();
    dialog.wm_title(title);
    dialog.wm_transient(parent);
    dialog.wm_resizable(false, false);

    tk::Window inner =
        dialog.create("ttk::frame", "inner", {{"-style", "Inner.TFrame"}, {"-padding", theme.px(20)}});
    inner.pack({{"-fill", "both"}, {"-expand", 1}});
    tk::Window text = inner.create("ttk::label", "message",
                                   {{"-style", "Message.TLabel"},
                                    {"-text", message},
                                    {"-justify", "left"},
                                    {"-wraplength", theme.px(420)}});
    text.pack({{"-anchor", "w"}});
    tk::Window row = inner.create("ttk::frame", "buttons", {{"-style", "Inner.TFrame"}});
    row.pack({{"-anchor", "e"}, {"-pady", tk::Obj::list({theme.px(18), 0})}});

    auto close = [result, dialog](int value) {
      *result = value;
      // The answer is stored first, since destroying the window is what ends the wait.
      dialog.destroy();
    };
    std::vector<tk::Window> made;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const DialogButton& b = buttons[i];
      made.push_back(row.create("ttk::button", "button" + std::to_string(i + 1),
                                {{"-text", b.label}, {"-style", b.style}},
                                [close, value = b.value] { close(value); }));
      made.back().pack({{"-side", "left"}, {"-padx", tk::Obj::list({theme.px(8), 0})}});
    }

    // Escape and the title bar's close button answer like the last button, so callers put the
    // harmless choice there.
    const int last = buttons.back().value;
    dialog.wm_protocol("WM_DELETE_WINDOW", [close, last] { close(last); });
    dialog.bind("<Escape>", [close, last] { close(last); });
    dialog.bind("<Return>", [first = made.front()] {
      if (first.exists()) first.call("invoke");
    });

    if (follow) {
      follower = std::make_shared<Follower>(
          Follower{tk, dialog, text, follow, close, buttons.front().value, std::string(message), {}});
      // Armed before the dialog is shown, so a tick may already run inside show_centered's update.
      Follower::arm(follower);
    }

    show_centered(dialog, parent, theme, SURFACE);
    if (dialog.exists()) {
      made.front().focus();
      try {
        dialog.grab_set();
      } catch (const tk::TclError&) {
        // Another program holds the pointer: the dialog still answers, only
        // without keeping clicks from the other windows.
      }
    }
  } catch (...) {
    try {
      if (follower) tk.cancel(follower->timer);
      dialog.destroy();
    } catch (...) {
    }
    throw;
  }
  tk.wait_window(dialog.path());
  // After a button press a tick may still be pending.
  if (follower) tk.cancel(follower->timer);
  return *result;
}

void show_message(const tk::Window& parent, Theme& theme, std::string_view title, std::string_view message) {
  _modal(parent, theme, title, message, {{"Понятно", "Accent.TButton", 0}});
}

bool ask_yes_no(const tk::Window& parent, Theme& theme, std::string_view title, std::string_view message,
                std::string_view yes, std::string_view no) {
  return _modal(parent, theme, title, message,
                {{std::string(yes), "Accent.TButton", 1}, {std::string(no), "Panel.TButton", 0}}) == 1;
}

bool ask_yes_no_following(const tk::Window& parent, Theme& theme, std::string_view title,
                          const FollowedMessage& message, std::string_view yes, std::string_view no) {
  // Asked before any window exists: if the wait is already over, the answer is yes without a
  // dialog.
  const std::optional<std::string> first = message();
  if (!first) return true;
  return _modal(parent, theme, title, *first,
                {{std::string(yes), "Accent.TButton", 1}, {std::string(no), "Panel.TButton", 0}},
                message) == 1;
}

}  // namespace pelmora
