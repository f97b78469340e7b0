// Removing a folder with everything in it, safely.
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

}  // namespace pelmora::platform
