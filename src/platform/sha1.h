// SHA-1 digests (for names derived from content, not for security).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pelmora::platform {

using Sha1Digest = std::array<unsigned char, 20>;

// The SHA-1 digest of `data`, from the system's cryptographic library.
// Throws pelmora::Error only when that library fails (out of memory).
Sha1Digest sha1(std::string_view data);

// The digest as 40 lower-case hexadecimal digits.
std::string sha1_hex(std::string_view data);

}  // namespace pelmora::platform
