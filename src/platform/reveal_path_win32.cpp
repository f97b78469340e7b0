/*
 * Starts Explorer on a command line built from the file's absolute path and returns once the
 * process exists; a failed step throws Error.
 */
#include <windows.h>

#include "platform/error.h"
#include "platform/reveal_path.h"
#include "platform/wide_win32.h"

namespace pelmora::platform {

void reveal_in_folder(const std::filesystem::path& file, OpenFailed) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) throw Error(ec.message());
  // CreateProcessW may write into its command line argument, so the string is kept non-const and
  // passed through data().
  std::wstring command_line = explorer_select_command_line(absolute.wstring());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    throw Error(system_message(GetLastError()));
  // Not waited for: explorer lives on as the window it opened.
  const UniqueHandle thread(process.hThread), owned(process.hProcess);
}

}  // namespace pelmora::platform
