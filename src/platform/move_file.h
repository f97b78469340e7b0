// Moving a finished file into its place without ever replacing another
// file by accident.
#pragma once

#include <filesystem>

namespace pelmora::platform {

enum class MoveResult {
  moved,   // `from` now has the name `to`
  taken,   // `to` exists already; nothing changed
  failed,  // the system refused (another volume, no permission); nothing changed
};

// Renames `from` to `to` in one step, only when nothing has the name `to`:
// two processes that place files under the same name at the same moment
// never replace each other's, one of them gets `taken`. Both paths must lie
// on the same volume.
//
// Thread-safe (touches only the file system).
MoveResult move_new(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

// Renames `from` to `to` in one step, replacing the file `to` when there is
// one: whoever opens `to` finds the old file or the new one, whole. Returns
// whether it was done.
bool move_replacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

// Marks a folder of the program's own inside a folder of the user's as
// hidden in file managers. On POSIX its name, beginning with a point, does
// that already, and nothing is done. Never fails.
void mark_hidden(const std::filesystem::path& path) noexcept;

}  // namespace pelmora::platform
