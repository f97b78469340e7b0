// A program standing in for yt-dlp.exe in the Windows tests of the version
// probe, where the real yt-dlp cannot show the case. It answers only
// "--version" (anything else: exit code 9); what it does then is chosen by
// the environment variable PELMORA_STANDIN:
//
//   version   writes " 2025.09.26\r\n" and exits with code 2
//   blank     writes blanks, the version to standard error only, exit code 0
//   binary    writes "2025" and the byte 0xFF, which is no UTF-8
//   hang      starts a copy of itself that sleeps for ever (with the same
//             standard handles), writes "{own pid} {copy's pid}" into the
//             file named by PELMORA_STANDIN_PIDS, writes the version, and
//             sleeps for ever
//
// Output is written as raw bytes, without the C runtime's line-end changes.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

std::wstring env(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(value, n) : std::wstring();
}

void write(DWORD which, std::string_view bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int hang() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return 4;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (FILE* f = _wfopen(env(L"PELMORA_STANDIN_PIDS").c_str(), L"w")) {
    std::fprintf(f, "%lu %lu\n", GetCurrentProcessId(), pi.dwProcessId);
    std::fclose(f);
  }
  write(STD_OUTPUT_HANDLE, "2025.09.26\r\n");
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring arg = argc == 2 ? argv[1] : L"";
  if (arg == L"sleep") Sleep(INFINITE);
  if (arg != L"--version") return 9;
  const std::wstring mode = env(L"PELMORA_STANDIN");
  if (mode == L"version") {
    write(STD_OUTPUT_HANDLE, " 2025.09.26\r\n");
    return 2;
  }
  if (mode == L"blank") {
    write(STD_OUTPUT_HANDLE, "   \r\n");
    write(STD_ERROR_HANDLE, "2025.09.26\r\n");
    return 0;
  }
  if (mode == L"binary") {
    write(STD_OUTPUT_HANDLE, "2025\xff");
    return 0;
  }
  if (mode == L"hang") return hang();
  return 3;
}
