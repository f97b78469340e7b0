#include <windows.h>

#include "platform/folder_lock.h"

namespace pelmora::platform {

// A file opened without sharing: no other handle can open it while this one
// lives, and the system closes it when the process ends. It is deleted with
// its handle.
struct FolderLock::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

FolderLock::FolderLock(std::unique_ptr<Handle> handle) : _handle(std::move(handle)) {}
FolderLock::~FolderLock() = default;

FolderLock::Result FolderLock::take(const std::filesystem::path& folder, std::unique_ptr<FolderLock>& lock) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / std::filesystem::path(std::string(FOLDER_LOCK_NAME));
  // Not inherited: SECURITY_ATTRIBUTES absent.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_SHARING_VIOLATION ? Result::busy : Result::failed;
  auto handle = std::make_unique<Handle>();
  handle->file = h;
  lock.reset(new FolderLock(std::move(handle)));
  return Result::held;
}

}  // namespace pelmora::platform
