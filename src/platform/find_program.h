// Finding an outside program by its bare name.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace pelmora::platform {

// Looks for the program `name` (such as "yt-dlp"):
//  1. in each of `bin_dirs` in turn (empty paths are skipped): "{name}.exe"
//     on Windows, "{name}" on POSIX, when that is a regular file (on POSIX
//     also executable);
//  2. in the folders of PATH, in order. On Windows each folder is tried with
//     every extension of PATHEXT in turn, as the command shell does for a bare
//     name (".COM;.EXE;.BAT;.CMD" when PATHEXT is unset); on POSIX only
//     executable regular files count. Empty entries of PATH are skipped, and
//     the current folder is never searched unless PATH names it.
// Returns the full path of the first match, or nullopt. Thread-safe.
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::span<const std::filesystem::path> bin_dirs);
// The same with one folder before PATH (none when `bin_dir` is empty).
inline std::optional<std::filesystem::path> find_program(std::string_view name,
                                                         const std::filesystem::path& bin_dir) {
  return find_program(name, std::span<const std::filesystem::path>(&bin_dir, 1));
}

}  // namespace pelmora::platform
