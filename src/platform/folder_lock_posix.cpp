#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/folder_lock.h"
#include "platform/unique_fd_posix.h"

namespace pelmora::platform {

// flock, not fcntl: its lock belongs to the open file, so a second lock
// object of the same process is refused too, and it ends with the last
// descriptor (O_CLOEXEC: no child inherits one).
struct FolderLock::Handle {
  UniqueFd fd;
};

FolderLock::FolderLock(std::unique_ptr<Handle> handle) : _handle(std::move(handle)) {}
FolderLock::~FolderLock() = default;

FolderLock::Result FolderLock::take(const std::filesystem::path& folder, std::unique_ptr<FolderLock>& lock) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / std::filesystem::path(std::string(FOLDER_LOCK_NAME));
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return Result::failed;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Result::busy : Result::failed;
  lock.reset(new FolderLock(std::make_unique<Handle>(Handle{std::move(fd)})));
  return Result::held;
}

}  // namespace pelmora::platform
