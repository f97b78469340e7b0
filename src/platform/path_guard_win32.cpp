#include <windows.h>

#include <string>

#include "platform/path_guard.h"
#include "platform/wide_win32.h"

namespace pelmora::platform {

namespace fs = std::filesystem;

namespace {

// The path as Windows reads it: absolute, separators unified, "." and ".."
// taken by their names. Empty on failure.
std::wstring full_path(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  for (int attempt = 0; size != 0 && attempt < 3; ++attempt) {
    std::wstring full(size, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (n == 0) break;
    if (n < size) {
      full.resize(n);
      return full;
    }
    size = n;  // the folder changed meanwhile: try again with the new size
  }
  return {};
}

// Where the file system says an existing path leads, links followed, in the
// usual form ("C:\..." or "\\server\share\..."). Empty on failure, as for a
// link that points nowhere.
std::wstring final_path(const fs::path& existing) {
  const UniqueHandle handle(CreateFileW(existing.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return {};
  std::wstring out(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(handle.get(), out.data(), static_cast<DWORD>(out.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      if (out.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + out.substr(8);
      if (out.starts_with(L"\\\\?\\")) return out.substr(4);
      return out;
    }
    out.assign(n, L'\0');
  }
  return {};
}

}  // namespace

fs::path resolve_path(const fs::path& path) {
  if (path.empty()) return {};
  const std::wstring full = full_path(path.wstring());
  if (full.empty()) return {};
  const fs::path absolute(full);
  // The longest part that exists. GetFileAttributesW does not follow a
  // link, so a link that points nowhere counts as existing here and then
  // fails to open: refused.
  fs::path existing = absolute.root_path();
  const fs::path relative = absolute.relative_path();
  auto it = relative.begin();
  for (; it != relative.end(); ++it) {
    const fs::path next = existing / *it;
    if (GetFileAttributesW(next.c_str()) == INVALID_FILE_ATTRIBUTES) break;
    existing = next;
  }
  const std::wstring resolved_existing = final_path(existing);
  if (resolved_existing.empty()) return {};
  fs::path resolved(resolved_existing);
  for (; it != relative.end(); ++it) resolved /= *it;
  return resolved.lexically_normal();
}

bool same_entry_name(const fs::path& a, const fs::path& b) {
  const std::wstring& x = a.native();
  const std::wstring& y = b.native();
  return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace pelmora::platform
