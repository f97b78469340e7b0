// UTF-8 checking for text that comes from outside (child output, file names).
#pragma once

#include <string>
#include <string_view>

namespace pelmora::platform {

// Valid UTF-8 from any bytes: every maximal ill-formed subsequence (in the
// sense of the Unicode standard's recommended practice, as Python's "replace"
// and the WHATWG decoder do) becomes U+FFFD; everything else is kept.
std::string to_valid_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}  // namespace pelmora::platform
