/*
 * Deletes a tree depth first by path: each entry's attributes decide whether it is removed as a
 * link, deleted as a file or entered. A folder goes after its contents, since RemoveDirectoryW
 * takes only empty ones. Failures are ignored, so one stuck entry keeps its parent folders too.
 */
#include <windows.h>

#include <string>

#include "platform/remove_tree.h"

namespace pelmora::platform {
namespace {

constexpr int MAX_DEPTH = 128;

void remove_path(const std::wstring& path, int depth) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  // The error value has every bit set: without this return a missing path would pass for a linked
  // folder.
  if (attrs == INVALID_FILE_ATTRIBUTES) return;
  const bool folder = attrs & FILE_ATTRIBUTE_DIRECTORY;
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A symbolic link or junction: remove the link, never what it points to.
    if (folder)
      RemoveDirectoryW(path.c_str());
    else
      DeleteFileW(path.c_str());
    return;
  }
  if (!folder) {
    DeleteFileW(path.c_str());
    return;
  }
  if (depth < MAX_DEPTH) {
    WIN32_FIND_DATAW entry;
    const HANDLE find =
        FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        remove_path(path + L"\\" + name, depth + 1);
      } while (FindNextFileW(find, &entry));
      // The search holds the folder open, so it ends before the removal below.
      FindClose(find);
    }
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

void remove_tree(const std::filesystem::path& path) noexcept {
  try {
    // Trailing separators are cut, but three characters stay, so "C:\" keeps its own.
    std::wstring p = path.wstring();
    while (p.size() > 3 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
    remove_path(p, 0);
  } catch (...) {
    // Only allocation can fail; the folder then stays.
  }
}

bool is_plain_folder(const std::filesystem::path& path) noexcept {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace pelmora::platform
