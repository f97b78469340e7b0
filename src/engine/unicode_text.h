// Unicode white space in UTF-8 texts. (Validity: platform/utf8.h.)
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

}  // namespace pelmora
