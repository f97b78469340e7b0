/*
 * Finds the program's and the user's folders through the wide Windows API. The folder functions
 * read variables with env and keep them as wide strings, while get_env converts to UTF-8 for
 * callers outside. The per-user folders fall back on home_dir, which itself falls back on the
 * system's profile folder.
 */
#include "platform/app_paths.h"

#include <shlobj.h>
#include <windows.h>

#include <vector>

#include "platform/wide_win32.h"

namespace pelmora::platform {
namespace fs = std::filesystem;

namespace {

std::optional<std::wstring> env(const wchar_t* name) {
  // The first call only asks for the size, which counts the closing null; the second returns the
  // length without it. For "C:\Me" n is 6 and written is 5.
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::wstring value(n, L'\0');
  const DWORD written = GetEnvironmentVariableW(name, value.data(), n);
  // A value that grew between the two calls no longer fits: written is then not below n, and the
  // result is an empty string, which the folder functions treat like an unset variable.
  value.resize(written < n ? written : 0);
  return value;
}

// The path without the "\\?\" form that GetFinalPathNameByHandleW returns.
std::wstring plain_form(std::wstring path) {
  // The longer prefix has to be tested first, since it also begins with the shorter one. Its 8
  // characters give way to two backslashes: "\\?\UNC\srv\apps" becomes "\\srv\apps", and
  // "\\?\C:\App" becomes "C:\App".
  if (path.starts_with(LR"(\\?\UNC\)")) return LR"(\\)" + path.substr(8);
  if (path.starts_with(LR"(\\?\)")) return path.substr(4);
  return path;
}

}  // namespace

std::optional<std::string> get_env(const char* name) {
  auto value = env(widen(name).c_str());
  if (!value) return std::nullopt;
  return narrow(*value);
}

fs::path executable_dir() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (n == 0) return {};
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n means a
    // whole path. Otherwise the buffer doubles, from 260 to 520 and so on.
    if (n < module.size()) {
      module.resize(n);
      break;
    }
    module.resize(module.size() * 2);
  }
  // Links (symbolic links, junctions in the folders above) are resolved by
  // asking for the final path of the open file.
  UniqueHandle file(CreateFileW(module.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // When the file cannot be opened or its final path cannot be had, the module path with its links
  // unresolved is used.
  if (file) {
    const DWORD n = GetFinalPathNameByHandleW(file.get(), nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n > 0) {
      std::wstring final_path(n, L'\0');
      const DWORD written =
          GetFinalPathNameByHandleW(file.get(), final_path.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (written > 0 && written < n) {
        final_path.resize(written);
        return fs::path(plain_form(final_path)).parent_path();
      }
    }
  }
  return fs::path(module).parent_path();
}

fs::path home_dir() {
  if (auto profile = env(L"USERPROFILE"); profile && !profile->empty()) return *profile;
  wchar_t* known = nullptr;
  fs::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &known)) && known) result = known;
  // Needed whether or not the call succeeded; a null pointer is allowed here.
  CoTaskMemFree(known);
  return result;
}

fs::path config_base_dir() {
  if (auto appdata = env(L"APPDATA"); appdata && !appdata->empty()) return *appdata;
  return home_dir();
}

fs::path data_base_dir() {
  if (auto local = env(L"LOCALAPPDATA"); local && !local->empty()) return *local;
  return home_dir() / L"AppData" / L"Local";
}

fs::path tool_install_dir(const fs::path& bin_dir, const fs::path& user_bin_dir) {
  // A folder is writable when a new file can be made in it: the attributes
  // of a folder say nothing about its access rights.
  if (bin_dir.empty()) return user_bin_dir;
  // The error is ignored on purpose: if the folder could not be made, creating the probe in it
  // fails too.
  std::error_code ec;
  fs::create_directories(bin_dir, ec);
  const fs::path probe = bin_dir / L".pelmora-write-test";
  // CREATE_NEW leaves an existing file of that name alone, and the probe is deleted when its
  // handle closes on return.
  UniqueHandle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return file ? bin_dir : user_bin_dir;
}

}  // namespace pelmora::platform
