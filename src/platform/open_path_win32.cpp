#include "platform/open_path.h"

// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <shellapi.h>

#include <system_error>

#include "platform/error.h"
#include "platform/error_text.h"
#include "platform/wide_win32.h"

namespace pelmora::platform {

void open_with_default_program(const std::filesystem::path& path, OpenFailed) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) throw Error(error_words(ec));
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", absolute.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return;
  // The shell answers at once: a failure is thrown, never reported later.
  if (result == SE_ERR_NOASSOC) throw Error("Нет программы, которая открывает такие файлы.");
  // Values up to 32 are error codes; most are Windows error numbers too.
  DWORD code = GetLastError();
  if (code == ERROR_SUCCESS) code = static_cast<DWORD>(result);
  const std::error_code system(static_cast<int>(code), std::system_category());
  // The common failures in the user's words; any other in the system's.
  const std::string words = error_words(system);
  throw Error(words != system.message() ? words : system_message(code));
}

}  // namespace pelmora::platform
