// One attempt at reading the system clipboard's text.
//
// The retries, the clean-up of the text and the user's messages live in the
// engine (engine/clipboard.h); a reader here reports one try as it found it.
// On Windows the reader is read_clipboard_once below. On X11 the clipboard is
// reached through the toolkit, which the GUI hands to the engine
// (tk/clipboard_x11.h).
#pragma once

#include <string>

namespace pelmora::platform {

// (Not "Status": the X11 headers that tk.h pulls in define that as a macro.)
struct ClipboardRead {
  enum class Kind {
    text,       // `text` holds the clipboard's text
    busy,       // another program holds the clipboard now; another try may work
    no_reply,   // the owner did not answer within the system's own wait; trying
                // again would only block as long once more
    no_text,    // the clipboard is free but holds no text
    too_large,  // the clipboard holds more text than a paste takes
  };
  Kind kind = Kind::no_text;
  std::string text;  // UTF-8 as found, NUL characters and CR LF included
};

#ifdef _WIN32
// OpenClipboard without an owner window, then CF_UNICODETEXT. Holds the
// clipboard open only for the time of the read and closes it on every path.
// Call on the user-interface thread.
ClipboardRead read_clipboard_once();
#endif

}  // namespace pelmora::platform
