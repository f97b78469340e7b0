/*
 * Names the instance of a data folder and chooses where its files live, from the folder's
 * normalized absolute path, so different spellings of one folder give one instance.
 */
#include "platform/single_instance.h"

#include "platform/app_paths.h"
#include "platform/sha1.h"
#include "platform/utf8_path.h"

namespace pelmora::platform {

namespace fs = std::filesystem;

InstancePlace instance_place(const fs::path& data_dir) {
  std::error_code ec;
  fs::path absolute = fs::weakly_canonical(fs::absolute(data_dir, ec), ec);
  if (ec) absolute = data_dir;
  InstancePlace place;
  // The first 16 of 40 digits, that is 64 bits, keep the name short.
  place.name = "pelmora-" + sha1_hex(to_utf8(absolute.lexically_normal())).substr(0, 16);
#ifndef _WIN32
  // The XDG rules ignore a relative XDG_RUNTIME_DIR.
  if (const auto runtime = get_env("XDG_RUNTIME_DIR"); runtime && fs::path(*runtime).is_absolute())
    place.folder = fs::path(*runtime) / "pelmora";
  else
    place.folder = absolute / "instance";
#endif
  return place;
}

}  // namespace pelmora::platform
