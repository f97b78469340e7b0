// The X11 stand-in for the system clipboard reader: the CLIPBOARD selection
// read as text through Tk.
//
// The engine's read_clipboard_text takes the reader as a callable, so that
// the engine stays free of Tk:
//
//   read_clipboard_text([&interp] { return tk::read_x11_clipboard_once(interp); });
#pragma once

#include <cstddef>

#include "platform/clipboard.h"
#include "tk/interp.h"

namespace pelmora::tk {

// The most text a paste takes from the clipboard.
inline constexpr std::size_t CLIPBOARD_MAX_BYTES = std::size_t{64} << 20;

// One try at the CLIPBOARD selection, as UTF-8. Asks the owner for its
// TARGETS, then for UTF8_STRING, or STRING when the owner offers only that.
// A selection of this program's own comes from Tk; another program's is read
// over a connection of the reader's own, in one piece of any size or in
// pieces (INCR), which Tk's reader limits to 400 KB each. Reports:
//   - text: the selection's text;
//   - no_text: nobody owns the selection, or the owner offers no text form;
//   - no_reply: the owner did not answer within Tk's own wait (about 5 s);
//   - too_large: the text is longer than CLIPBOARD_MAX_BYTES.
// Tk serves events while it waits for the owner, so callbacks of the
// application may run inside this call.
//
// Call on the thread that owns `interp`.
platform::ClipboardRead read_x11_clipboard_once(Interp& interp);

}  // namespace pelmora::tk
