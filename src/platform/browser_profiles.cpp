/*
 * Looks for a cookies.sqlite below the given roots, stopping at the first one found. Errors go
 * into error codes, so a missing or unreadable folder just ends its own search.
 */
#include "platform/browser_profiles.h"

#include <system_error>

namespace pelmora::platform {
namespace fs = std::filesystem;

namespace {

// With depth 1 a root's subfolder "a" is searched for a/cookies.sqlite and a/b/cookies.sqlite, but
// not for a/b/c/cookies.sqlite.
bool holds_cookies(const fs::path& folder, int depth) {
  std::error_code ec;
  if (fs::is_regular_file(folder / "cookies.sqlite", ec)) return true;
  if (depth == 0) return false;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && holds_cookies(it->path(), depth - 1)) return true;
  return false;
}

}  // namespace

bool has_firefox_profile(const std::vector<fs::path>& roots) {
  for (const fs::path& root : roots) {
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec) && holds_cookies(it->path(), 1)) return true;
  }
  return false;
}

}  // namespace pelmora::platform
