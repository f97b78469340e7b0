#include "engine/clipboard.h"

#include <utf8proc.h>

#include <thread>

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
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

// White space in the Unicode sense: separators and the characters whose
// bidirectional class is white space, paragraph or segment separator (tab,
// line feed, CR, form feed and the like).
bool is_space(utf8proc_int32_t c) {
  const utf8proc_property_t* p = utf8proc_get_property(c);
  return p->category == UTF8PROC_CATEGORY_ZS || p->category == UTF8PROC_CATEGORY_ZL ||
         p->category == UTF8PROC_CATEGORY_ZP || p->bidi_class == UTF8PROC_BIDI_CLASS_WS ||
         p->bidi_class == UTF8PROC_BIDI_CLASS_B || p->bidi_class == UTF8PROC_BIDI_CLASS_S;
}

bool blank(const std::string& text) {
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) return false;  // a byte that is not UTF-8 is not white space
    if (!is_space(c)) return false;
    p += n, left -= n;
  }
  return true;
}

}  // namespace

std::string read_clipboard_text(const ClipboardReader& read_once, int attempts,
                                std::chrono::duration<double> delay) {
  platform::ClipboardRead read;
  for (int attempt = 1;; ++attempt) {
    read = read_once();
    if (read.kind != Kind::busy || attempt >= attempts) break;
    std::this_thread::sleep_for(delay);
  }
  if (read.kind == Kind::busy || read.kind == Kind::no_reply) throw ClipboardError(CLIPBOARD_BUSY_MESSAGE);
  if (read.kind != Kind::text) throw ClipboardError(CLIPBOARD_NO_TEXT_MESSAGE);
  std::string text = read.text.substr(0, read.text.find('\0'));
  text = normalise_line_ends(text);
  if (blank(text)) throw ClipboardError(CLIPBOARD_NO_TEXT_MESSAGE);
  return text;
}

}  // namespace pelmora
