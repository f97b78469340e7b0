// Conversions between paths and the UTF-8 texts that the rest of the program
// passes around (options, tool paths, command lines).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelmora::platform {

// The path as UTF-8. On POSIX the bytes are taken as they are.
inline std::string to_utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The path named by a UTF-8 text.
inline std::filesystem::path from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace pelmora::platform
