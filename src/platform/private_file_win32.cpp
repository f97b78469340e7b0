#include "platform/private_file.h"

#include <windows.h>

#include "platform/error.h"
#include "platform/utf8_path.h"
#include "platform/wide_win32.h"

namespace pelmora::platform {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(DWORD code, const fs::path& path) {
  throw Error(system_message(code) + ": " + to_utf8(path));
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

// The data folder lies in the user's own profile, whose permissions already
// keep other users out; the files take them over.
void replace_file(const fs::path& target, const fs::path& temp, std::string_view bytes) {
  if (!DeleteFileW(temp.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) fail(GetLastError(), temp);
  UniqueHandle file(
      CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) fail(GetLastError(), temp);
  if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get())) fail(GetLastError(), temp);
  if (!CloseHandle(file.release())) fail(GetLastError(), temp);
  if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail(GetLastError(), target);
}

bool append_file(const fs::path& path, std::string_view bytes) {
  UniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && write_all(file.get(), bytes);
}

}  // namespace pelmora::platform
