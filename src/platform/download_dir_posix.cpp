/*
 * Picks a candidate from the user-dirs file or the default name, tidies the path, and returns it
 * only if it is a directory.
 */
#include "platform/download_dir.h"

#include <fstream>
#include <optional>
#include <string>

#include "platform/app_paths.h"

namespace pelmora::platform {

namespace fs = std::filesystem;

namespace {

// XDG_DOWNLOAD_DIR of a user-dirs.dirs file: a shell assignment whose value
// is "$HOME/..." or an absolute path, in double quotes.
std::optional<fs::path> from_user_dirs(const fs::path& file, const fs::path& home) {
  // A file that cannot be opened gives no lines, hence nullopt.
  std::ifstream in(file);
  std::optional<fs::path> found;
  // A later valid assignment replaces an earlier one, as in a shell.
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
    if (!line.starts_with(key)) continue;
    const std::size_t end = line.find('"', key.size());
    if (end == std::string::npos) continue;
    std::string value = line.substr(key.size(), end - key.size());
    // "$HOME/Load" leaves "/Load"; relative_path() drops the slash, because joining an absolute
    // path would discard home.
    if (value.starts_with("$HOME"))
      found = home / fs::path(value.substr(5)).relative_path();
    else if (value.starts_with('/'))
      found = fs::path(value);
  }
  return found;
}

}  // namespace

fs::path download_dir() {
  const fs::path home = home_dir();
  if (home.empty()) return {};
  fs::path config = home / ".config";
  if (auto xdg = get_env("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) config = *xdg;
  fs::path candidate = from_user_dirs(config / "user-dirs.dirs", home).value_or(home / "Downloads").lexically_normal();
  // Normalising keeps a trailing slash, so "/data/load/" becomes "/data/load"; the root "/" has no
  // relative part and stays.
  if (!candidate.has_filename() && candidate.has_relative_path()) candidate = candidate.parent_path();
  std::error_code ec;
  return fs::is_directory(candidate, ec) ? candidate : home;
}

}  // namespace pelmora::platform
