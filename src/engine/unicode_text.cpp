#include "engine/unicode_text.h"

#include <utf8proc.h>

namespace pelmora {

// The property has not changed since Unicode 6.3 took U+180E out of it.
bool is_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  if (c < 0x2000) return c == 0x85 || c == 0xA0 || c == 0x1680;
  return c <= 0x200A || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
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

bool is_blank(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t n = space_at(text, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string cut_utf8(std::string_view text, std::size_t max_bytes, std::string_view mark) {
  if (text.size() <= max_bytes) return std::string(text);
  const bool marked = mark.size() <= max_bytes;
  std::size_t end = marked ? max_bytes - mark.size() : max_bytes;
  // A character has at most three continuation bytes after its first byte.
  for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back)
    --end;
  std::string out(text.substr(0, end));
  if (marked) out += mark;
  return out;
}

}  // namespace pelmora
