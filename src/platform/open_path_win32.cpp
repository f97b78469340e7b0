#include "platform/open_path.h"

// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <shellapi.h>

#include "platform/error.h"
#include "platform/wide_win32.h"

namespace pelmora::platform {

void open_with_default_program(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) throw Error(ec.message());
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", absolute.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return;
  // Values up to 32 are error codes; most are Windows error numbers too.
  DWORD code = GetLastError();
  if (code == ERROR_SUCCESS) code = static_cast<DWORD>(result);
  throw Error(system_message(code));
}

}  // namespace pelmora::platform
