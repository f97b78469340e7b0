/*
 * Lists the candidate Firefox folders, built from the home folder and the XDG configuration
 * folder, without checking that they exist; has_firefox_profile copes with missing ones.
 */
#include "platform/browser_profiles.h"

#include "platform/app_paths.h"

namespace pelmora::platform {
namespace fs = std::filesystem;

std::vector<fs::path> firefox_profile_roots() {
  const fs::path home = home_dir();
  fs::path config = home / ".config";
  // Unlike config_base_dir, this does not look at APPDATA.
  if (auto xdg = get_env("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) config = *xdg;
  return {config / "mozilla" / "firefox", home / ".mozilla" / "firefox",
          home / ".var" / "app" / "org.mozilla.firefox" / "config" / "mozilla" / "firefox",
          home / ".var" / "app" / "org.mozilla.firefox" / ".mozilla" / "firefox",
          home / "snap" / "firefox" / "common" / ".mozilla" / "firefox"};
}

}  // namespace pelmora::platform
