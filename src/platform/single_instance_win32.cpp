// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "platform/wide_win32.h"

namespace pelmora::platform {

namespace fs = std::filesystem;

namespace {

// How long one side waits for the other.
constexpr DWORD IO_LIMIT_MS = 5000;
// The pipe's buffers: a hint to the system, not a limit.
constexpr DWORD PIPE_BUFFER = 64 * 1024;

struct LocalFreer {
  void operator()(void* p) const {
    if (p) LocalFree(p);
  }
};

// The SID of the user this process runs as, as a string ("S-1-5-21-…");
// empty when the system does not tell.
std::wstring own_sid_string() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  const UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  std::wstring out(text);
  LocalFree(text);
  return out;
}

// The SID string of the user that process `pid` runs as; empty when it
// cannot be read (a process of another user may not let it be).
std::wstring process_sid_string(ULONG pid) {
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_QUERY, &raw)) return {};
  const UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  std::wstring out(text);
  LocalFree(text);
  return out;
}

// Whether the process at the other end of `pipe` is of another user. A
// process whose user cannot be read counts as the user's own: the pipe's
// security descriptor already keeps every other user out.
bool stranger_at(HANDLE pipe, bool server_side) {
  ULONG pid = 0;
  const BOOL known =
      server_side ? GetNamedPipeClientProcessId(pipe, &pid) : GetNamedPipeServerProcessId(pipe, &pid);
  if (!known) return false;
  const std::wstring theirs = process_sid_string(pid);
  return !theirs.empty() && theirs != own_sid_string();
}

std::wstring pipe_name(const InstancePlace& place) { return L"\\\\.\\pipe\\" + widen(place.name); }

enum class Io { done, more, failed, timed_out, stopped };

// One overlapped read or write on `h`, waited for at most `limit_ms` or
// until `stop` is set. `done` gets the bytes moved.
Io overlapped(HANDLE h, bool write, void* data, DWORD size, DWORD& done, HANDLE stop, DWORD limit_ms) {
  const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return Io::failed;
  OVERLAPPED ov{};
  ov.hEvent = event.get();
  done = 0;
  const BOOL ok = write ? WriteFile(h, data, size, nullptr, &ov) : ReadFile(h, data, size, nullptr, &ov);
  if (!ok) {
    const DWORD error = GetLastError();
    if (error == ERROR_MORE_DATA) {
      GetOverlappedResult(h, &ov, &done, FALSE);
      return Io::more;
    }
    if (error != ERROR_IO_PENDING) return Io::failed;
    const HANDLE waits[2] = {event.get(), stop};
    const DWORD which = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, limit_ms);
    if (which != WAIT_OBJECT_0) {
      CancelIoEx(h, &ov);
      GetOverlappedResult(h, &ov, &done, TRUE);
      return which == WAIT_OBJECT_0 + 1 ? Io::stopped : Io::timed_out;
    }
  }
  if (!GetOverlappedResult(h, &ov, &done, FALSE))
    return GetLastError() == ERROR_MORE_DATA ? Io::more : Io::failed;
  return Io::done;
}

}  // namespace

namespace {

// The instances this process holds. A mutex belongs to the thread that took
// it, and a second wait on that thread would be granted: without this list a
// second claim of the same thread would count as the first.
struct HeldNames {
  std::mutex mutex;
  std::set<std::string> names;
};
HeldNames& held_names() {
  static HeldNames held;
  return held;
}

}  // namespace

struct InstanceServer::State {
  std::string name;
  UniqueHandle mutex;
  UniqueHandle pipe;
  UniqueHandle stop;
  std::thread thread;
};

InstanceServer::InstanceServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceServer::~InstanceServer() {
  if (state_->thread.joinable()) {
    SetEvent(state_->stop.get());
    state_->thread.join();
  }
  // Free at once for a start that waits on it (when destroyed on the thread
  // that took it; otherwise the system frees it with that thread).
  state_->pipe.reset();
  ReleaseMutex(state_->mutex.get());
  const std::lock_guard lock(held_names().mutex);
  held_names().names.erase(state_->name);
}

namespace {

// One client: its message (one pipe message, bounded in size and time),
// handed to `handler`; the answer is one byte, '1' taken, '0' dropped.
void serve_client(HANDLE pipe, HANDLE stop, const InstanceServer::Handler& handler, std::size_t limit) {
  if (stranger_at(pipe, /*server_side=*/true)) {
    handler({InstanceDelivery::Kind::stranger, {}});
    return;
  }
  InstanceDelivery delivery;
  std::vector<char> buffer(PIPE_BUFFER);
  for (;;) {
    DWORD got = 0;
    const Io io =
        overlapped(pipe, false, buffer.data(), static_cast<DWORD>(buffer.size()), got, stop, IO_LIMIT_MS);
    if (io == Io::stopped) return;
    if (delivery.kind == InstanceDelivery::Kind::message) {
      if (delivery.bytes.size() + got > limit) {
        delivery.kind = InstanceDelivery::Kind::oversized;
        delivery.bytes.clear();
      } else {
        delivery.bytes.append(buffer.data(), got);
      }
    }
    // The rest of an oversized message is read and thrown away, so that the
    // sender gets to read the answer.
    if (io != Io::more) break;
  }
  const bool oversized = delivery.kind == InstanceDelivery::Kind::oversized;
  char answer = handler(std::move(delivery)) && !oversized ? '1' : '0';
  DWORD written = 0;
  overlapped(pipe, true, &answer, 1, written, stop, IO_LIMIT_MS);
  FlushFileBuffers(pipe);
}

}  // namespace

void InstanceServer::serve(Handler handler, std::size_t limit) {
  State& s = *state_;
  s.thread = std::thread([pipe = s.pipe.get(), stop = s.stop.get(), handler = std::move(handler), limit] {
    for (;;) {
      const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      if (!event) return;
      OVERLAPPED ov{};
      ov.hEvent = event.get();
      bool connected = ConnectNamedPipe(pipe, &ov) != FALSE;
      if (!connected) {
        const DWORD error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED) {
          connected = true;
        } else if (error == ERROR_IO_PENDING) {
          const HANDLE waits[2] = {event.get(), stop};
          if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            CancelIoEx(pipe, &ov);
            DWORD ignored = 0;
            GetOverlappedResult(pipe, &ov, &ignored, TRUE);
            return;
          }
          DWORD ignored = 0;
          connected = GetOverlappedResult(pipe, &ov, &ignored, FALSE) != FALSE;
        }
      }
      if (connected) serve_client(pipe, stop, handler, limit);
      DisconnectNamedPipe(pipe);
      if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return;
    }
  });
}

InstanceClaim claim_instance(const fs::path& data_dir) {
  InstanceClaim claim;
  const InstancePlace place = instance_place(data_dir);
  const std::lock_guard held(held_names().mutex);
  if (held_names().names.contains(place.name)) {
    claim.result = InstanceClaim::Result::running;
    return claim;
  }
  auto state = std::make_unique<InstanceServer::State>();
  state->name = place.name;
  // Owned, not merely present: the system hands an abandoned mutex (its
  // owner ended without releasing it) to the next waiter.
  state->mutex = UniqueHandle(CreateMutexW(nullptr, FALSE, (L"Local\\" + widen(place.name)).c_str()));
  if (!state->mutex) {
    claim.error = "не удалось создать мьютекс: " + system_message(GetLastError());
    return claim;
  }
  const DWORD waited = WaitForSingleObject(state->mutex.get(), 0);
  if (waited == WAIT_TIMEOUT) {
    claim.result = InstanceClaim::Result::running;
    return claim;
  }
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    claim.error = "не удалось взять мьютекс: " + system_message(GetLastError());
    return claim;
  }
  // Full access for this user alone; no inheritance of the parent's rules.
  const std::wstring sid = own_sid_string();
  if (sid.empty()) {
    claim.error = "не удалось узнать пользователя процесса";
    return claim;
  }
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW((L"D:P(A;;GA;;;" + sid + L")").c_str(),
                                                            SDDL_REVISION_1, &raw, nullptr)) {
    claim.error = "не удалось описать права канала: " + system_message(GetLastError());
    return claim;
  }
  const std::unique_ptr<void, LocalFreer> descriptor(raw);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  // The first instance of the name: a pipe that a stranger made first under
  // this name makes the call fail instead of serving the stranger.
  state->pipe = UniqueHandle(CreateNamedPipeW(
      pipe_name(place).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, PIPE_BUFFER,
      PIPE_BUFFER, 0, &attributes));
  if (!state->pipe) {
    claim.error = "не удалось открыть канал " + place.name + ": " + system_message(GetLastError());
    return claim;
  }
  // Wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE and adds an instance to a
  // pipe that exists: a second instance means someone else made it first.
  DWORD instances = 0;
  if (!GetNamedPipeHandleStateW(state->pipe.get(), nullptr, &instances, nullptr, nullptr, nullptr, 0) ||
      instances != 1) {
    state->pipe.reset();
    claim.error = "не удалось открыть канал " + place.name + ": его уже открыл другой процесс";
    return claim;
  }

  state->stop = UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!state->stop) {
    claim.error = "не удалось создать событие: " + system_message(GetLastError());
    return claim;
  }
  held_names().names.insert(place.name);
  claim.result = InstanceClaim::Result::first;
  claim.server = std::make_unique<InstanceServer>(std::move(state));
  return claim;
}

SendResult send_to_instance(const fs::path& data_dir, std::string_view message, std::string& error) {
  const InstancePlace place = instance_place(data_dir);
  const std::wstring name = pipe_name(place);
  UniqueHandle pipe;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(IO_LIMIT_MS);
  for (;;) {
    pipe = UniqueHandle(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                    nullptr));
    if (pipe) break;
    const DWORD failure = GetLastError();
    if (failure != ERROR_PIPE_BUSY || std::chrono::steady_clock::now() >= deadline) {
      error = "запущенная программа не отвечает: " + system_message(failure);
      return SendResult::failed;
    }
    // Another start is talking to the program: wait for its turn. Briefly
    // at a time: a third start may take the pipe first once it is free,
    // and Wine does not always end the wait when it is.
    WaitNamedPipeW(name.c_str(), 100);
  }
  DWORD mode = PIPE_READMODE_MESSAGE;
  SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr);
  if (stranger_at(pipe.get(), /*server_side=*/false)) {
    error = "канал " + place.name + " открыт процессом другого пользователя";
    return SendResult::failed;
  }
  // The program may bring its window to the front: the user just started
  // this one.
  ULONG server = 0;
  if (GetNamedPipeServerProcessId(pipe.get(), &server)) AllowSetForegroundWindow(server);
  std::string bytes(message);
  DWORD written = 0;
  if (overlapped(pipe.get(), true, bytes.data(), static_cast<DWORD>(bytes.size()), written, nullptr,
                 IO_LIMIT_MS) != Io::done ||
      written != bytes.size()) {
    error = "запущенная программа не принимает сообщение";
    return SendResult::failed;
  }
  char answer = 0;
  DWORD got = 0;
  if (overlapped(pipe.get(), false, &answer, 1, got, nullptr, IO_LIMIT_MS) != Io::done || got != 1) {
    error = "запущенная программа не ответила";
    return SendResult::failed;
  }
  if (answer != '1') {
    error = "запущенная программа отклонила сообщение";
    return SendResult::refused;
  }
  return SendResult::taken;
}

}  // namespace pelmora::platform
