// The system clipboard's one-try reader for the engine's read_clipboard_text:
// on Windows the platform's own (OpenClipboard and CF_UNICODETEXT), on X11 the
// CLIPBOARD selection through the toolkit.
#pragma once

#include "engine/clipboard.h"
#include "tk/interp.h"

namespace pelmora {

// The reader for this system. It uses `tk` on X11, which must outlive it.
ClipboardReader system_clipboard_reader(tk::Interp& tk);

}  // namespace pelmora
