// A child program for the Windows process tests.
//
//   process_helper args ARG...        prints every ARG as "[ARG]" on a line
//                                     of its own, as the C runtime split them
//   process_helper tree PID_FILE      starts "process_helper sleep", writes
//                                     that grandchild's process id into
//                                     PID_FILE, prints "started", then sleeps
//   process_helper sleep              sleeps for two minutes
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"args") {
    for (int i = 2; i < argc; ++i) std::printf("[%s]\n", utf8(argv[i]).c_str());
    return 0;
  }
  if (mode == L"tree" && argc == 3) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
    // The grandchild's standard handles are the null device, not this
    // program's output pipe, so that the pipe ends with this program (Wine
    // hands a child the parent's standard handles even when told not to
    // inherit any).
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, OPEN_EXISTING, 0, nullptr);
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
      SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = null;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
      return 2;
    CloseHandle(null);
    if (FILE* f = _wfopen(argv[2], L"w")) {
      std::fprintf(f, "%lu\n", pi.dwProcessId);
      std::fclose(f);
    }
    std::puts("started");
    std::fflush(stdout);
  }
  if (mode == L"tree" || mode == L"sleep") {
    Sleep(120 * 1000);
    return 0;
  }
  return 3;
}
