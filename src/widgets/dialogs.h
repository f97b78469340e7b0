// The program's own message and question dialogs, in its dark style, and the
// placing of a new window over its parent.
//
// The dialogs are modal: the call returns once the user has answered, while
// the toolkit's event loop keeps running (timers, the event pump, redraws),
// so a caller must not assume that anything else stayed unchanged meanwhile.
// A grab keeps mouse input away from the program's other windows.
//
// Thread safety: UI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "theme/theme.h"
#include "tk/window.h"

namespace pelmora {

// Shows `message` with the single button "Понятно"; returns when the dialog
// is closed, however that happens.
void show_message(const tk::Window& parent, Theme& theme, std::string_view title, std::string_view message);

// Asks `message` with the buttons `yes` (the main one) and `no`. True only
// when `yes` was chosen (by its button or Return); false for `no`, Escape,
// the window's close button and any other end of the dialog.
bool ask_yes_no(const tk::Window& parent, Theme& theme, std::string_view title, std::string_view message,
                std::string_view yes, std::string_view no);

// The message of a question about something that changes while the question
// is open: the text to show now, or nothing once the question has lost its
// reason.
using FollowedMessage = std::function<std::optional<std::string>()>;
// How often an open question looks at its followed message.
inline constexpr std::chrono::milliseconds FOLLOW_INTERVAL{150};

// ask_yes_no whose message follows `message` while the dialog is open: it is
// looked at every FOLLOW_INTERVAL and shown when it changed; once it gives
// nothing, the dialog closes by itself with the answer true, as if `yes`
// had been chosen (the user asked for what no longer needs asking). The
// first look happens before the dialog shows; nothing then means true at
// once.
bool ask_yes_no_following(const tk::Window& parent, Theme& theme, std::string_view title,
                          const FollowedMessage& message, std::string_view yes, std::string_view no);

// One button of a dialog: its label, its ttk style and the value that
// choosing it gives.
struct DialogButton {
  std::string label;
  std::string style;
  int value = 0;
};

// The dialog behind show_message and ask_yes_no (for this module's own use):
// `buttons` (at least one) left to right, the first the main one (Return
// chooses it wherever the focus is), the last also the answer to Escape, to
// the close button and to the dialog's destruction by anything else.
// Returns the chosen button's value.
// With `follow`, the message follows it as ask_yes_no_following says, and
// the dialog closes with the first button's value once it gives nothing.
int _modal(const tk::Window& parent, Theme& theme, std::string_view title, std::string_view message,
           const std::vector<DialogButton>& buttons, const FollowedMessage& follow = nullptr);

// The screen position of a window `width` x `height` over a parent at
// (parent_x, parent_y), parent_width x parent_height: centred horizontally,
// at a third of the free height from the top (both rounded towards minus
// infinity when the window is larger than the parent), and never less than 0.
std::pair<int, int> centered_position(int parent_x, int parent_y, int parent_width, int parent_height,
                                      int width, int height);

// Places the still hidden toplevel `window` over `parent` at
// centered_position() with its requested size, shows it, and colours its
// title bar with `caption` before it becomes visible.
void show_centered(const tk::Window& window, const tk::Window& parent, Theme& theme,
                   std::string_view caption);

}  // namespace pelmora
