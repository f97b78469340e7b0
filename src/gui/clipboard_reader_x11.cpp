/*
 * The returned reader keeps a reference to the interpreter, not a copy.
 */
#include "gui/clipboard_reader.h"
#include "tk/clipboard_x11.h"

namespace pelmora {

ClipboardReader system_clipboard_reader(tk::Interp& tk) {
  return [&tk] { return tk::read_x11_clipboard_once(tk); };
}

}  // namespace pelmora
