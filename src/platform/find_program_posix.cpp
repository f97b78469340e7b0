/*
 * Tries the given folders, then the entries of PATH, and returns the first executable regular file
 * as an absolute path.
 */
#include "platform/find_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace pelmora::platform {
namespace fs = std::filesystem;

namespace {

bool is_executable_file(const fs::path& p) {
  // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
  // because X_OK also succeeds for searchable folders.
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<fs::path> find_program(std::string_view name, std::span<const fs::path> bin_dirs) {
  // A slash would make the name a path and lead out of the searched folders.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  for (const fs::path& bin_dir : bin_dirs) {
    if (bin_dir.empty()) continue;
    fs::path p = bin_dir / name;
    if (is_executable_file(p)) return fs::absolute(p);
  }
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  for (std::string_view dirs = path;;) {
    const size_t colon = dirs.find(':');
    // Without a colon the count is npos, which takes the whole rest as the last entry.
    std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty()) {
      fs::path p = fs::path(dir) / name;
      if (is_executable_file(p)) return fs::absolute(p);
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace pelmora::platform
