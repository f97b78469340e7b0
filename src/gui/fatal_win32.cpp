#include <windows.h>

#include <filesystem>

#include "gui/app.h"
#include "platform/app_paths.h"
#include "platform/wide_win32.h"

namespace pelmora {

void show_fatal_message(const std::string& report) noexcept {
  try {
    MessageBoxW(nullptr, platform::widen(report).c_str(), L"Pelmora", 16);  // MB_ICONERROR | MB_OK
  } catch (...) {
  }
}

void prepare_gui_process() noexcept {
  // Tcl's script library travels with the program, in lib/ beside it.
  try {
    const std::filesystem::path library = platform::executable_dir() / "lib" / "tcl8.6";
    std::error_code ec;
    if (std::filesystem::is_directory(library, ec))
      SetEnvironmentVariableW(L"TCL_LIBRARY", library.wstring().c_str());
  } catch (...) {
  }
  // Both are looked up at run time: older systems lack them, and then the
  // step is skipped.
  if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
    using SetAwareness = HRESULT(WINAPI*)(int);
    if (auto set = reinterpret_cast<SetAwareness>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness"))))
      set(1);  // PROCESS_SYSTEM_DPI_AWARE
  }
  if (HMODULE shell32 = LoadLibraryW(L"shell32.dll")) {
    using SetId = HRESULT(WINAPI*)(PCWSTR);
    if (auto set = reinterpret_cast<SetId>(
            reinterpret_cast<void*>(GetProcAddress(shell32, "SetCurrentProcessExplicitAppUserModelID"))))
      set(L"Pelmora.App");
  }
}

}  // namespace pelmora
