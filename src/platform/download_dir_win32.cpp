/*
 * Checks the disk at each call; a check that ends in an error gives the home folder instead of
 * throwing.
 */
#include "platform/download_dir.h"

#include "platform/app_paths.h"

namespace pelmora::platform {

std::filesystem::path download_dir() {
  const std::filesystem::path home = home_dir();
  if (home.empty()) return {};
  std::error_code ec;
  const std::filesystem::path downloads = home / "Downloads";
  return std::filesystem::is_directory(downloads, ec) ? downloads : home;
}

}  // namespace pelmora::platform
