#include "engine/unicode_text.h"

#include <utf8proc.h>

namespace pelmora {

bool is_space(char32_t c) {
  if (c > 0x10FFFF) return false;
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  return p->category == UTF8PROC_CATEGORY_ZS || p->bidi_class == UTF8PROC_BIDI_CLASS_WS ||
         p->bidi_class == UTF8PROC_BIDI_CLASS_B || p->bidi_class == UTF8PROC_BIDI_CLASS_S;
}

namespace {

auto as_bytes(std::string_view s, size_t at) {
  return reinterpret_cast<const utf8proc_uint8_t*>(s.data() + at);
}

// Length of the white space character that starts at `at`, or 0.
size_t space_at(std::string_view s, size_t at) {
  utf8proc_int32_t c = -1;
  utf8proc_ssize_t n = utf8proc_iterate(as_bytes(s, at), static_cast<utf8proc_ssize_t>(s.size() - at), &c);
  return n > 0 && is_space(static_cast<char32_t>(c)) ? static_cast<size_t>(n) : 0;
}

}  // namespace

std::string_view strip_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t n = space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    // The last character starts at the last byte that is not a continuation byte.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
      --start;
    if (space_at(text.substr(0, end), start) != end - start) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    utf8proc_int32_t c = -1;
    utf8proc_ssize_t n =
        utf8proc_iterate(as_bytes(text, at), static_cast<utf8proc_ssize_t>(text.size() - at), &c);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    utf8proc_int32_t c = -1;
    utf8proc_ssize_t n =
        utf8proc_iterate(as_bytes(text, at), static_cast<utf8proc_ssize_t>(text.size() - at), &c);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      ++at;
    } else {
      out.append(text.substr(at, static_cast<size_t>(n)));
      at += static_cast<size_t>(n);
    }
  }
  return out;
}

}  // namespace pelmora
