#include "platform/path_guard.h"

#include <system_error>

namespace pelmora::platform {

namespace fs = std::filesystem;

fs::path resolve_path(const fs::path& path) {
  if (path.empty()) return {};
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return {};
  // The longest part that exists, walked name by name so that a link that
  // points nowhere is seen for what it is.
  fs::path existing;
  auto it = absolute.begin();
  for (; it != absolute.end(); ++it) {
    const fs::path next = existing / *it;
    const fs::file_status status = fs::status(next, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) return {};
    if (fs::exists(status)) {
      existing = next;
      continue;
    }
    if (fs::is_symlink(fs::symlink_status(next, ec))) return {};
    break;
  }
  fs::path resolved = fs::canonical(existing, ec);
  if (ec) return {};
  for (; it != absolute.end(); ++it) resolved /= *it;
  return resolved.lexically_normal();
}

bool same_entry_name(const fs::path& a, const fs::path& b) { return a.native() == b.native(); }

}  // namespace pelmora::platform
