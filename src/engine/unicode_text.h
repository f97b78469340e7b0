// Small Unicode services on UTF-8 texts: validity and white space.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// True for the white space characters of Unicode as Python's str.isspace
// counts them: the space separators (category Zs) and the characters whose
// bidirectional class is paragraph separator, segment separator or white
// space (which takes in tab, line feed, vertical tab, form feed, carriage
// return, U+001C to U+001F, U+0085, U+2028 and U+2029).
bool is_space(char32_t c);

// `text` (UTF-8) without white space at either end. Bytes that are not valid
// UTF-8 are never removed.
std::string_view strip_space(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace pelmora
