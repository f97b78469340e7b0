#include <windows.h>

#include <algorithm>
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

bool is_missing_error(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

FileContent read_regular_file(const fs::path& path, std::size_t max_bytes) {
  FileContent content;
  const auto refuse = [&](FileContent::Status status, DWORD error = 0) {
    content.status = status;
    if (error != 0) content.error = system_message(error);
    return content;
  };
  // A folder cannot be opened for reading without FILE_FLAG_BACKUP_SEMANTICS;
  // it is told apart first so that it is not reported as a refusal.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return is_missing_error(error) ? refuse(FileContent::Status::missing)
                                   : refuse(FileContent::Status::failed, error);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return refuse(FileContent::Status::not_regular);
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    return is_missing_error(error) ? refuse(FileContent::Status::missing)
                                   : refuse(FileContent::Status::failed, error);
  }
  // What was opened decides: a disk file, not a pipe or a device.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return refuse(FileContent::Status::not_regular);
  if (!GetFileInformationByHandle(file.get(), &info))
    return refuse(FileContent::Status::failed, GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return refuse(FileContent::Status::not_regular);
  const unsigned long long size =
      (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > max_bytes) return refuse(FileContent::Status::too_large);
  // Read until the end, or until the file has grown past the limit.
  std::string bytes;
  std::vector<char> buffer(65536);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
      return refuse(FileContent::Status::failed, GetLastError());
    if (n == 0) break;
    bytes.append(buffer.data(), n);
    if (bytes.size() > max_bytes) return refuse(FileContent::Status::too_large);
  }
  content.status = FileContent::Status::read;
  content.bytes = std::move(bytes);
  return content;
}

fs::path link_target(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return path;
  // Opening follows the whole chain; the system names what it reached.
  UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return path;
  std::wstring name(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(file.get(), name.data(), static_cast<DWORD>(name.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return path;
    if (n < name.size()) {
      name.resize(n);
      // "\\?\C:\..." and "\\?\UNC\server\share\..." in the usual forms.
      if (name.starts_with(L"\\\\?\\UNC\\")) return fs::path(L"\\\\" + name.substr(8));
      if (name.starts_with(L"\\\\?\\")) return fs::path(name.substr(4));
      return fs::path(name);
    }
    name.assign(n, L'\0');  // n is the length needed, with the final null
  }
  return path;
}

// The data folder lies in the user's own profile, whose permissions already
// keep other users out; the files take them over.
void replace_file(const fs::path& link_or_target, std::string_view bytes) {
  // A folder in the target's place makes the rename fail: it is never
  // replaced. Other entries than files and folders have no names here.
  const fs::path target = link_target(link_or_target);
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
