#include "platform/folder_portal.h"

#include "platform/utf8_path.h"

namespace pelmora::platform {

std::filesystem::path path_of_file_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return {};
  uri.remove_prefix(scheme.size());
  // "file://localhost/…" and "file:///…" name this machine; any other host
  // is not a local file.
  if (uri.starts_with("localhost/")) uri.remove_prefix(9);
  if (!uri.starts_with('/')) return {};
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      bytes += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      bytes += uri[i];
    }
  }
  // A NUL byte cannot be part of a path.
  if (bytes.find('\0') != std::string::npos) return {};
  return from_utf8(bytes);
}

}  // namespace pelmora::platform
