#include "support/support.h"

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/command_line.h"
#include "platform/find_program.h"
#include "platform/wide_win32.h"
#include "support/configured_paths.h"
#include "support/gui_program_win32.h"
#include "support/helper_process_win32.h"
#include "support/local_server_config.h"

namespace pelmora::test {
namespace fs = std::filesystem;
using platform::narrow;
using platform::UniqueHandle;
using platform::widen;

namespace {

// An exported function looked up by name; nullptr when the module lacks it.
template <typename Fn>
Fn find_function(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (!handle) return nullptr;
  // Through the generic function pointer type, which casts to any other
  // without a warning.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
}

// The build machine's folders that CMake compiled in are Linux paths. Under
// Wine they are reached through the drive that maps the Linux root, which
// Wine's kernel32 names for us.
fs::path from_build_machine(const char* path) {
  using ToDos = wchar_t* (*)(const char*);
  auto to_dos = find_function<ToDos>(L"kernel32.dll", "wine_get_dos_file_name");
  if (to_dos && path[0] == '/') {
    if (wchar_t* dos = to_dos(path)) {
      fs::path result(dos);
      HeapFree(GetProcessHeap(), 0, dos);
      return result;
    }
  }
  return fs::path(path);
}

// The Linux path of a Windows path under Wine, for a Linux program.
std::string to_build_machine(const fs::path& path) {
  using ToUnix = char* (*)(const wchar_t*);
  auto to_unix = find_function<ToUnix>(L"kernel32.dll", "wine_get_unix_file_name");
  char* unix_path = to_unix ? to_unix(fs::absolute(path).c_str()) : nullptr;
  if (!unix_path) throw std::runtime_error("no Linux path for " + narrow(path.wstring()));
  std::string result(unix_path);
  HeapFree(GetProcessHeap(), 0, unix_path);
  return result;
}

// The command line from which the child's C runtime splits `argv` again.
std::wstring command_line(const std::vector<std::string>& argv) {
  return widen(platform::windows_command_line(argv));
}

// A pipe whose child end is inheritable and whose own end is not.
void make_pipe(UniqueHandle& read_end, UniqueHandle& write_end, bool child_reads) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) throw std::runtime_error("CreatePipe failed");
  read_end.reset(r);
  write_end.reset(w);
  SetHandleInformation(child_reads ? write_end.get() : read_end.get(), HANDLE_FLAG_INHERIT, 0);
}

UniqueHandle null_device(bool for_writing) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return UniqueHandle(CreateFileW(L"NUL", for_writing ? GENERIC_WRITE : GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
}

// Starts argv[0] (a path) with the given standard handles; returns its process.
UniqueHandle start(const std::vector<std::string>& argv, HANDLE in, HANDLE out, HANDLE err) {
  if (argv.empty()) throw std::runtime_error("nothing to start");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  std::wstring line = command_line(argv);
  const std::wstring program = widen(argv[0]);
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi))
    throw std::runtime_error("cannot start " + argv[0] + ": " + platform::system_message(GetLastError()));
  CloseHandle(pi.hThread);
  return UniqueHandle(pi.hProcess);
}

int exit_code(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

}  // namespace

bool running_under_wine() {
  using Version = const char* (*)();
  return find_function<Version>(L"ntdll.dll", "wine_get_version") != nullptr;
}

fs::path build_dir() { return from_build_machine(configured_build_dir()); }
fs::path support_dir() { return from_build_machine(configured_support_dir()); }

fs::path require_tool(const std::string& name) {
  if (name == "yt-dlp") {
    fs::path p = build_dir() / "bin" / "yt-dlp.exe";
    if (std::error_code ec; fs::is_regular_file(p, ec)) return p;
    throw std::runtime_error("yt-dlp is missing: " + p.string() + " does not exist");
  }
  if (auto p = platform::find_program(name, std::filesystem::path())) return *p;
  throw std::runtime_error(name + " is missing: not found on PATH");
}

void set_last_write_time(const fs::path& p, fs::file_time_type time) {
  // Backup semantics open a folder as well as a file.
  UniqueHandle file(CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file)
    throw std::runtime_error("cannot open " + p.string() + ": " + platform::system_message(GetLastError()));
  // FILETIME counts 100-nanosecond steps from 1601-01-01, 11644473600 s
  // before the Unix epoch.
  using Ticks = std::chrono::duration<long long, std::ratio<1, 10000000>>;
  const Ticks since_unix =
      std::chrono::duration_cast<Ticks>(std::chrono::file_clock::to_sys(time).time_since_epoch());
  const long long ticks = (since_unix + std::chrono::seconds(11644473600LL)).count();
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  written.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
  if (!SetFileTime(file.get(), nullptr, nullptr, &written))
    throw std::runtime_error("cannot set the time of " + p.string() + ": " +
                             platform::system_message(GetLastError()));
}

int run(const std::vector<std::string>& argv, std::string* out) {
  UniqueHandle in = null_device(false), read_end, write_end;
  if (out) make_pipe(read_end, write_end, false);
  UniqueHandle process = start(argv, in.get(), out ? write_end.get() : GetStdHandle(STD_OUTPUT_HANDLE),
                               GetStdHandle(STD_ERROR_HANDLE));
  write_end.reset();
  if (out) {
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(read_end.get(), buf, sizeof buf, &n, nullptr) && n > 0) out->append(buf, n);
  }
  return exit_code(process.get());
}

HelperProcess::HelperProcess(const std::vector<std::string>& argv) {
  UniqueHandle child_in, child_out;
  make_pipe(child_in, in_, true);
  make_pipe(out_, child_out, false);
  process_ = start(argv, child_in.get(), child_out.get(), GetStdHandle(STD_ERROR_HANDLE));
}

HelperProcess::~HelperProcess() {
  in_.reset();
  if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), INFINITE);
  }
}

std::string HelperProcess::read_line() {
  std::string line;
  char c;
  DWORD n = 0;
  while (ReadFile(out_.get(), &c, 1, &n, nullptr) && n == 1 && c != '\n')
    if (c != '\r') line += c;
  return line;
}

void HelperProcess::close_input() { in_.reset(); }

int HelperProcess::wait() { return exit_code(process_.get()); }

// Wine starts a Linux program when asked to start a file that is not a
// Windows executable, by fork and exec, but hands back no process handle and
// does not pass on piped standard handles. So the server reports its port
// through a file and stops on its own once its configuration file is gone
// (or, should this program die first, after a quarter of an hour).
LocalServer::LocalServer(ServerConfig config) {
  if (!running_under_wine())
    throw std::runtime_error("the test HTTP server is a Linux program: run under Wine");
  auto cfg = detail::server_config(config, dir_.path(), to_build_machine);
  cfg["port_file"] = to_build_machine(dir_ / "port");
  cfg["watch"] = to_build_machine(dir_ / "config.json");
  cfg["lifetime"] = 900;
  write_file(dir_ / "config.json", cfg.dump());

  const fs::path python = from_build_machine(PELMORA_TEST_PYTHON);
  std::wstring line = command_line({"python3", std::string(configured_support_dir()) + "/http_server.py",
                                    cfg["watch"].get<std::string>()});
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(python.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    throw std::runtime_error("cannot start " + narrow(python.wstring()) + ": " +
                             platform::system_message(GetLastError()));
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);

  // The file appears complete: the server renames it into place.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::error_code ec; fs::exists(dir_ / "port", ec)) {
      port_ = std::atoi(read_file(dir_ / "port").c_str());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (port_ <= 0) throw std::runtime_error("the test HTTP server did not start");
}

LocalServer::~LocalServer() {
  std::error_code ec;
  fs::remove(dir_ / "config.json", ec);
}

}  // namespace pelmora::test

namespace pelmora::test {

GuiProgram::GuiProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::runtime_error("nothing to start");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  std::wstring line = command_line(argv);
  const fs::path program = widen(argv[0]);
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      program.parent_path().c_str(), &si, &info_))
    throw std::runtime_error("cannot start " + argv[0] + ": " + platform::system_message(GetLastError()));
  CloseHandle(info_.hThread);
}

GuiProgram::~GuiProgram() {
  if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 10000);
  }
  CloseHandle(info_.hProcess);
}

std::optional<DWORD> GuiProgram::wait(std::chrono::milliseconds limit) {
  if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

std::vector<HWND> visible_windows(DWORD pid, const std::wstring& title, const std::wstring& window_class) {
  struct Search {
    DWORD pid;
    const std::wstring &title, &window_class;
    std::vector<HWND> found;
  } search{pid, title, window_class, {}};
  EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t text[256] = {}, cls[256] = {};
        GetWindowTextW(w, text, 256);
        GetClassNameW(w, cls, 256);
        if ((s->pid == 0 || owner == s->pid) && IsWindowVisible(w) && s->title == text &&
            (s->window_class.empty() || s->window_class == cls))
          s->found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND find_window(DWORD pid, const std::wstring& title, const std::wstring& window_class,
                 std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::vector<HWND> found = visible_windows(pid, title, window_class);
    if (!found.empty()) return found.front();
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace pelmora::test
