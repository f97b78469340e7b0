#include "platform/find_program.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/wide_win32.h"

namespace pelmora::platform {
namespace fs = std::filesystem;

namespace {

std::wstring env(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD written = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(written < n ? written : 0);
  return value;
}

// The non-empty entries of a list separated by semicolons, without the
// double quotes the command shell allows around an entry.
std::vector<std::wstring> entries(const std::wstring& list) {
  std::vector<std::wstring> result;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring item = list.substr(start, end - start);
    std::erase(item, L'"');
    if (!item.empty()) result.push_back(item);
    start = end + 1;
  }
  return result;
}

// A regular file that is not a batch file.
bool is_program(const fs::path& p) {
  const std::wstring ext = p.extension().wstring();
  for (const wchar_t* batch : {L".bat", L".cmd"})
    if (CompareStringOrdinal(ext.c_str(), -1, batch, -1, TRUE) == CSTR_EQUAL) return false;
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A relative entry of PATH counts from the current folder, as the shell's
// search has it; the result is made full all the same.
fs::path full(const fs::path& p) {
  std::error_code ec;
  fs::path result = fs::absolute(p, ec);
  return ec ? p : result;
}

}  // namespace

std::optional<fs::path> find_program(std::string_view name, std::span<const fs::path> bin_dirs) {
  if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
  const std::wstring wide_name = widen(name);
  for (const fs::path& bin_dir : bin_dirs) {
    if (bin_dir.empty()) continue;
    fs::path p = bin_dir / (wide_name + L".exe");
    if (is_program(p)) return full(p);
  }
  // The command shell's search for a bare name, without its first step (the
  // current folder), which would let any folder the program is started in
  // supply its tools.
  std::wstring pathext = env(L"PATHEXT");
  if (pathext.empty()) pathext = L".COM;.EXE;.BAT;.CMD";
  const std::vector<std::wstring> extensions = entries(pathext);
  const bool has_extension = fs::path(wide_name).has_extension();
  for (const std::wstring& dir : entries(env(L"PATH"))) {
    if (has_extension && is_program(fs::path(dir) / wide_name)) return full(fs::path(dir) / wide_name);
    for (const std::wstring& ext : extensions) {
      fs::path p = fs::path(dir) / (wide_name + ext);
      if (is_program(p)) return full(p);
    }
  }
  return std::nullopt;
}

}  // namespace pelmora::platform
