/*
 * Finds the executable's folder through /proc and the user's folders from environment variables.
 * home_dir is what the configuration and data folders fall back on, so an unset or relative XDG
 * variable leads to a folder below it. Results are not cached: a later call reads the environment
 * again.
 */
#include "platform/app_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace pelmora::platform {
namespace fs = std::filesystem;

std::optional<std::string> get_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

fs::path executable_dir() {
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

fs::path home_dir() {
  if (auto home = get_env("HOME"); home && !home->empty()) return *home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, hence both tests. pw_dir
  // points into buffer and is copied into the returned path before buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

fs::path config_base_dir() {
  if (auto appdata = get_env("APPDATA"); appdata && !appdata->empty()) return *appdata;
  // The XDG rules ignore a relative XDG_CONFIG_HOME.
  if (auto xdg = get_env("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) return *xdg;
  return home_dir() / ".config";
}

fs::path data_base_dir() {
  if (auto xdg = get_env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) return *xdg;
  return home_dir() / ".local" / "share";
}

fs::path tool_install_dir(const fs::path&, const fs::path& user_bin_dir) { return user_bin_dir; }

}  // namespace pelmora::platform
