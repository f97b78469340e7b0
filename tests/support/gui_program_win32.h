// A Windows program with windows that a test starts and looks at from
// outside: its top-level windows found by title, its end awaited with a
// bound.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::test {

// The program argv[0] (a path) started with the arguments after it, in the
// folder of its executable and with the test's environment; killed at the
// end of the test if it is still running. Throws std::runtime_error when it
// cannot be started.
class GuiProgram {
 public:
  explicit GuiProgram(const std::vector<std::string>& argv);
  ~GuiProgram();
  GuiProgram(const GuiProgram&) = delete;
  GuiProgram& operator=(const GuiProgram&) = delete;

  DWORD pid() const { return info_.dwProcessId; }
  // The exit code, or nullopt when it has not ended within `limit`.
  std::optional<DWORD> wait(std::chrono::milliseconds limit);

 private:
  PROCESS_INFORMATION info_{};
};

// The visible top-level windows titled exactly `title` (and, unless
// `window_class` is empty, of that class), of process `pid` or, with pid 0,
// of any process.
std::vector<HWND> visible_windows(DWORD pid, const std::wstring& title,
                                  const std::wstring& window_class = L"");

// The first of visible_windows(pid, title, window_class), waited for up to
// `limit`; nullptr when none came.
HWND find_window(DWORD pid, const std::wstring& title, const std::wstring& window_class,
                 std::chrono::milliseconds limit);

}  // namespace pelmora::test
