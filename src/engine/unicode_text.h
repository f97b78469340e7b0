// Unicode white space in UTF-8 texts. (Validity: platform/utf8.h.)
//
// One definition of white space for the whole engine: trimming, blank tests
// and every pattern that separates words agree on it, so a character never
// ends a link in one place and stays inside it in another.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// True for the characters of Unicode's White_Space property: tab, line feed,
// vertical tab, form feed, carriage return, space, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. The
// information separators U+001C to U+001F and the zero width space are not
// white space.
bool is_space(char32_t c);

// The same set as the body of a PCRE2 character class ("[" SPACE_CLASS "]"
// matches white space, "[^" SPACE_CLASS "]" anything else), for patterns
// compiled with PCRE2_UTF. PCRE2's own \s takes in U+180E as well, which
// Unicode no longer counts as white space.
inline constexpr std::string_view SPACE_CLASS =
    R"(\t-\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";

// `text` (UTF-8) without white space at either end. Bytes that are not valid
// UTF-8 are never removed.
std::string_view strip_space(std::string_view text);

// True when `text` is empty or holds white space only; a byte that is not
// UTF-8 is not white space.
bool is_blank(std::string_view text);

// `text` when it has at most `max_bytes` bytes; otherwise its longest start
// that ends on a character boundary and leaves room for `mark`, followed by
// `mark`: never more than `max_bytes` bytes, and never a character of `text`
// (UTF-8) split. A `max_bytes` too small for `mark` gives the start alone.
std::string cut_utf8(std::string_view text, std::size_t max_bytes, std::string_view mark = "\u2026");

}  // namespace pelmora
