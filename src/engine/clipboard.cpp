/*
 * Asks a reader until it reports something other than busy or the tries run out, then turns the
 * outcome into cleaned text or a ClipboardError. Blankness is judged last, on the text as it would
 * be returned.
 */
#include "engine/clipboard.h"

#include <thread>

#include "engine/unicode_text.h"

namespace pelmora {
namespace {

using Kind = platform::ClipboardRead::Kind;

std::string normalise_line_ends(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
    } else {
      out.push_back('\n');
      // Skips the LF of a CR LF pair: "a\r\nb\rc" becomes "a\nb\nc", without an empty line.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

}  // namespace

std::string read_clipboard_text(const ClipboardReader& read_once, int attempts,
                                std::chrono::duration<double> delay) {
  platform::ClipboardRead read;
  for (int attempt = 1;; ++attempt) {
    read = read_once();
    // The count is compared after the read, so there is at least one try.
    if (read.kind != Kind::busy || attempt >= attempts) break;
    std::this_thread::sleep_for(delay);
  }
  if (read.kind == Kind::busy || read.kind == Kind::no_reply) throw ClipboardError(CLIPBOARD_BUSY_MESSAGE);
  if (read.kind == Kind::too_large) throw ClipboardError(CLIPBOARD_TOO_LARGE_MESSAGE);
  if (read.kind != Kind::text) throw ClipboardError(CLIPBOARD_NO_TEXT_MESSAGE);
  std::string text = read.text.substr(0, read.text.find('\0'));
  text = normalise_line_ends(text);
  if (is_blank(text)) throw ClipboardError(CLIPBOARD_NO_TEXT_MESSAGE);
  return text;
}

}  // namespace pelmora
