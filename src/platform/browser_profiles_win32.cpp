/*
 * Lists the candidate Firefox folders below the two application data folders, without checking
 * that they exist.
 */
#include "platform/browser_profiles.h"

#include "platform/app_paths.h"
#include "platform/utf8_path.h"

namespace pelmora::platform {
namespace fs = std::filesystem;

std::vector<fs::path> firefox_profile_roots() {
  std::vector<fs::path> roots;
  // An unset or empty variable adds no root, since an empty base would give a relative path; with
  // both missing the list is empty.
  if (auto appdata = get_env("APPDATA"); appdata && !appdata->empty())
    roots.push_back(from_utf8(*appdata) / "Mozilla" / "Firefox" / "Profiles");
  if (auto local = get_env("LOCALAPPDATA"); local && !local->empty())
    roots.push_back(from_utf8(*local) / "Packages" / "Mozilla.Firefox_n80bbvh6b1yt2" / "LocalCache" /
                    "Roaming" / "Mozilla" / "Firefox" / "Profiles");
  return roots;
}

}  // namespace pelmora::platform
