/*
 * Starts a child with its standard streams on pipes or the null device and ends it together with
 * its descendants. spawn prepares the pipes, an optional job object and the list of handles to
 * inherit, then creates the process. kill_tree uses the job if there is one and otherwise runs
 * taskkill, itself started through spawn without a job. The destructor relies on kill_tree and
 * wait, so dropping a Child may block until the process has gone.
 */
#include "platform/child_win32.h"

#include "platform/children.h"

#include <string_view>

#include "platform/command_line.h"

namespace pelmora::platform {
namespace {

// An attribute list that limits inheritance to the given handles.
class HandleList {
 public:
  HandleList(HANDLE* handles, size_t count) {
    SIZE_T size = 0;
    // This call is expected to fail: it only reports the size needed for one attribute.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    // The list keeps a pointer to the handles, not a copy, so the caller's array must live as long
    // as this object. On failure get() returns null and spawn starts the child without the list.
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~HandleList() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::string buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A pipe whose end for the child is inheritable and whose end for us is not.
bool make_pipe(UniqueHandle& read_end, UniqueHandle& write_end, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &inherit, 0)) return false;
  read_end.reset(r);
  write_end.reset(w);
  // CreatePipe made both ends inheritable. Ours loses the flag: the write end when the child
  // reads, the read end when it writes.
  return SetHandleInformation(child_reads ? w : r, HANDLE_FLAG_INHERIT, 0) != 0;
}

// The system's own taskkill, never one from the current folder or PATH.
std::string taskkill_path() {
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "taskkill.exe";
  return narrow(std::wstring_view(dir, n)) + "\\taskkill.exe";
}

}  // namespace

std::unique_ptr<Child> Child::spawn(const std::vector<std::string>& argv, const SpawnOptions& options,
                                    DWORD& error) {
  error = 0;
  if (argv.empty()) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  std::unique_ptr<Child> child(new Child);
  // The child's ends close when spawn returns. Were our copy of a write end to stay open, reading
  // the output would never come to an end.
  UniqueHandle child_in, child_out, child_err;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  bool ok = true;
  if (options.stdin_pipe) {
    ok = make_pipe(child_in, child->in_, true);
  } else {
    child_in.reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));
    ok = static_cast<bool>(child_in);
  }
  // Later steps are skipped after a failure, so GetLastError below still tells of the step that
  // failed.
  ok = ok && make_pipe(child->out_, child_out, false);
  if (ok && !options.merge_stderr) ok = make_pipe(child->err_, child_err, false);
  if (!ok) {
    error = GetLastError();
    return nullptr;
  }
  if (options.job) {
    child->job_.reset(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the last handle to the job ends every process in it, even when the program goes
    // without calling kill_tree. If the job cannot be set up, the child starts without one.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!child->job_ || !SetInformationJobObject(child->job_.get(), JobObjectExtendedLimitInformation,
                                                 &limits, sizeof limits))
      child->job_.reset();
  }

  HANDLE inherited[3] = {child_in.get(), child_out.get(), child_err.get()};
  // With merged output child_err is empty and must stay out of the list, hence a count of 2.
  HandleList handle_list(inherited, options.merge_stderr ? 2 : 3);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = child_in.get();
  si.StartupInfo.hStdOutput = child_out.get();
  si.StartupInfo.hStdError = options.merge_stderr ? child_out.get() : child_err.get();
  si.lpAttributeList = handle_list.get();

  // CreateProcessW may write into the command line, so it needs a buffer of its own that can be
  // changed.
  std::wstring command_line = widen(windows_command_line(argv));
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
  if (handle_list.get()) flags |= EXTENDED_STARTUPINFO_PRESENT;
  // The child starts suspended so that it cannot start processes of its own before it is in the
  // job; those would escape kill_tree.
  if (child->job_) flags |= CREATE_SUSPENDED;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                      &si.StartupInfo, &pi)) {
    error = GetLastError();
    return nullptr;
  }
  child->process_.reset(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  child->pid_ = pi.dwProcessId;
  if (child->job_) {
    // Without the job (a system that refuses nested jobs) kill_tree falls
    // back to taskkill.
    if (!AssignProcessToJobObject(child->job_.get(), child->process_.get())) child->job_.reset();
    // Runs also when the assignment failed, or the child would stay suspended for good.
    ResumeThread(thread.get());
  }
  return child;
}

// Nothing to do: see children.h.
void end_children() noexcept {}

Child::~Child() {
  if (!process_) return;
  if (!exited()) {
    kill_tree();
    wait();
  }
}

// A timeout of zero makes this a test that does not block.
bool Child::exited() const { return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

DWORD Child::wait() {
  WaitForSingleObject(process_.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process_.get(), &code);
  return code;
}

void Child::kill_tree() {
  if (!process_ || exited()) return;
  if (job_) {
    TerminateJobObject(job_.get(), 1);
    return;
  }
  DWORD error = 0;
  auto taskkill =
      spawn({taskkill_path(), "/PID", std::to_string(pid_), "/T", "/F"}, {.merge_stderr = true}, error);
  // Counts as a failure until taskkill reports otherwise, so one that did not start also leads to
  // TerminateProcess below.
  DWORD status = 1;
  if (taskkill) {
    // The output is thrown away but must be read before waiting: taskkill could block on a full
    // pipe and never exit.
    read_all(taskkill->out().get(), [](std::string_view) {});
    taskkill->out().reset();
    status = taskkill->wait();
  }
  // A taskkill that could not run or refused the command (Wine's does not
  // know /T) must not leave the child itself running: a stopped task whose
  // process lives on would never end.
  if (status != 0 && !exited()) TerminateProcess(process_.get(), 1);
}

}  // namespace pelmora::platform
