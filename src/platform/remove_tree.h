// Removing a folder with everything in it, safely, and telling a folder from
// a link to one.
#pragma once

#include <filesystem>

namespace pelmora::platform {

// Removes `path` and, when it is a folder, everything inside it. Symbolic
// links (and, on Windows, junctions and other reparse points) are removed
// themselves, never followed, also when one replaces a folder while the
// removal runs: nothing outside `path` is ever touched. Whatever cannot be
// removed (an open file, say) stays; nothing is reported.
//
// Thread-safe (touches only the file system).
void remove_tree(const std::filesystem::path& path) noexcept;

// Whether `path` is a folder itself: not a symbolic link to one (nor, on
// Windows, a junction or any other reparse point), not a file, not missing.
// Links in the folders above it count for nothing.
//
// Thread-safe (touches only the file system).
bool is_plain_folder(const std::filesystem::path& path) noexcept;

}  // namespace pelmora::platform
