#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/error.h"
#include "platform/private_file.h"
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

// Removes the temporary files of `target` whose writers are gone. A living
// writer keeps its file open, sharing it for reading only, until it has
// renamed it, so deleting that file fails with a sharing violation and only
// dead writers' files go.
void remove_stale_temporaries(const fs::path& target) {
  const std::string target_name = to_utf8(target.filename());
  const fs::path pattern = target.parent_path() / (target.filename().wstring() + L".*.tmp");
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!is_temporary_name(narrow(found.cFileName), target_name)) continue;
    DeleteFileW((target.parent_path() / found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Renames the open file over `target` through its own handle, which needs
// DELETE access: the file stays this writer's up to the rename.
bool rename_open_file(HANDLE file, const fs::path& target) {
  std::error_code ec;
  const std::wstring name = fs::absolute(target, ec).wstring();
  if (ec) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  const size_t size = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(size, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::wmemcpy(info->FileName, name.data(), name.size());
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(size));
}

}  // namespace

// The data folder lies in the user's own profile, whose permissions already
// keep other users out; the files take them over.
void replace_file(const fs::path& target, std::string_view bytes) {
  remove_stale_temporaries(target);
  const std::string target_name = to_utf8(target.filename());
  fs::path temp;
  UniqueHandle file;
  for (int attempt = 0;; ++attempt) {
    temp = target.parent_path() / from_utf8(temporary_name(target_name));
    file.reset(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) break;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS || attempt >= 100) fail(error, temp);
  }
  // From here on a failure removes the temporary file before it reports.
  const auto fail_removing = [&](DWORD error, const fs::path& path) {
    file.reset();
    DeleteFileW(temp.c_str());
    fail(error, path);
  };
  if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get())) fail_removing(GetLastError(), temp);
  if (!rename_open_file(file.get(), target)) fail_removing(GetLastError(), target);
  file.reset();
}

bool append_file(const fs::path& path, std::string_view bytes) {
  UniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && write_all(file.get(), bytes);
}

}  // namespace pelmora::platform
