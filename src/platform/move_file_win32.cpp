/*
 * Renames through MoveFileExW, whose flags decide whether an existing target stops the move;
 * without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy.
 */
#include <windows.h>

#include "platform/move_file.h"

namespace pelmora::platform {

MoveResult move_new(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
  // Without MOVEFILE_REPLACE_EXISTING the rename fails when the name is taken.
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return MoveResult::moved;
  // Read at once, since a later system call may overwrite it.
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MoveResult::taken : MoveResult::failed;
}

bool move_replacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void mark_hidden(const std::filesystem::path& path) noexcept {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // The other attribute bits are passed along because SetFileAttributesW replaces the whole set.
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_HIDDEN))
    SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace pelmora::platform
