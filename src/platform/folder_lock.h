// Owning a folder while working in it, against every other process of the
// program (a second window given the same link): a lock on a file inside
// the folder that the system releases when its holder ends, however it ends.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace pelmora::platform {

// The lock file inside a locked folder. On POSIX it stays after the lock is
// released (removing it would let a third process lock a new file while a
// second still waits on the old one); on Windows it goes with its handle.
inline constexpr std::string_view FOLDER_LOCK_NAME = ".pelmora-lock";

// Held for as long as the object lives. Not copyable; the handle is never
// inherited by child processes.
class FolderLock {
 public:
  enum class Result {
    held,    // the lock is this process's now
    busy,    // another holder has it (another process, or another lock object)
    failed,  // the folder or its lock file could not be made or opened
  };

  // Takes the lock of `folder`, creating the folder and the lock file when
  // missing, without waiting. `lock` receives it when the result is held.
  // Thread-safe (touches only the file system).
  static Result take(const std::filesystem::path& folder, std::unique_ptr<FolderLock>& lock);

  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  struct Handle;
  explicit FolderLock(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> _handle;
};

}  // namespace pelmora::platform
