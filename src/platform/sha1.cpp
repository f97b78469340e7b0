/*
 * Writes each byte of the digest as two hexadecimal digits, high half first: 0xA3 becomes "a3",
 * 0x05 "05".
 */
#include "platform/sha1.h"

namespace pelmora::platform {

std::string sha1_hex(std::string_view data) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  const Sha1Digest digest = sha1(data);
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (unsigned char b : digest) {
    hex += DIGITS[b >> 4];
    hex += DIGITS[b & 0xF];
  }
  return hex;
}

}  // namespace pelmora::platform
