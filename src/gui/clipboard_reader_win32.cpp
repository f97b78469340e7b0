/*
 * Reads through the platform's own call, so the interpreter goes unused.
 */
#include "gui/clipboard_reader.h"

namespace pelmora {

ClipboardReader system_clipboard_reader(tk::Interp&) {
  return [] { return platform::read_clipboard_once(); };
}

}  // namespace pelmora
