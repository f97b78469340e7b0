// Reading text from the clipboard with retries and messages the user can act
// on. Another program may hold the clipboard open for a moment, so a busy
// clipboard is tried again a few times before giving up.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/clipboard.h"
#include "platform/error.h"

namespace pelmora {

// The failure of read_clipboard_text. what() is one of the Russian messages
// below, meant to be shown to the user unchanged.
class ClipboardError : public Error {
 public:
  using Error::Error;
};

inline constexpr char CLIPBOARD_BUSY_MESSAGE[] = "Буфер обмена занят другой программой. Повторите вставку.";
inline constexpr char CLIPBOARD_NO_TEXT_MESSAGE[] = "В буфере обмена нет текста. Скопируйте ссылку ещё раз.";
inline constexpr char CLIPBOARD_TOO_LARGE_MESSAGE[] =
    "Текст в буфере обмена слишком большой. Скопируйте только ссылки.";

// One try at the system clipboard: platform::read_clipboard_once on Windows,
// the toolkit's reader (tk/clipboard_x11.h) on X11.
using ClipboardReader = std::function<platform::ClipboardRead()>;

// Calls `read_once` up to `attempts` times while it reports a busy clipboard,
// waiting `delay` between tries (not after the last). The text is cut at its
// first NUL and its line ends become LF (CR LF first, then lone CR); its ends
// are not trimmed.
//
// Throws ClipboardError with CLIPBOARD_BUSY_MESSAGE when every try found the
// clipboard busy or its owner did not answer, with CLIPBOARD_TOO_LARGE_MESSAGE
// when the reader found more text than a paste takes, and with
// CLIPBOARD_NO_TEXT_MESSAGE when it holds no text or only white space.
//
// Runs on the thread that may use `read_once` (the user-interface thread).
std::string read_clipboard_text(const ClipboardReader& read_once, int attempts = 25,
                                std::chrono::duration<double> delay = std::chrono::milliseconds(20));

}  // namespace pelmora
