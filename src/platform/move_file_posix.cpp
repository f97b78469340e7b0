#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/move_file.h"

namespace pelmora::platform {

MoveResult move_new(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return MoveResult::moved;
  if (errno == EEXIST) return MoveResult::taken;
  if (errno != EINVAL && errno != ENOSYS) return MoveResult::failed;
  // A file system without the exclusive rename: a hard link is made only
  // when the name is free, in one step too; then the old name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? MoveResult::taken : MoveResult::failed;
  ::unlink(from.c_str());
  return MoveResult::moved;
}

bool move_replacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void mark_hidden(const std::filesystem::path&) noexcept {}

}  // namespace pelmora::platform
