/*
 * Lets one process per data folder act as the server and later ones pass it a message, over a Unix
 * socket guarded by a file lock. claim_instance takes the lock, replaces the socket and returns an
 * InstanceServer, whose serve() starts a thread that handles one connection at a time.
 * send_to_instance connects, writes the message, closes its sending side to mark the end and reads
 * a one-byte answer. Both sides check the folder's owner and the peer's user before exchanging
 * data. The destructor stops the thread and removes the socket while the lock is still held.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/single_instance.h"
#include "platform/unique_fd_posix.h"

namespace pelmora::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How long one side waits for the other: a sender that stops half-way, a
// program that does not answer.
constexpr std::chrono::milliseconds IO_LIMIT{5000};

std::string system_words(int error) { return std::system_category().message(error); }

// The instance folder, made when missing, checked to be the user's own
// folder and closed to everybody else. Returns its descriptor, or nothing
// with `error` set.
UniqueFd open_private_folder(const fs::path& folder, std::string& error) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "не удалось создать папку " + folder.string() + ": " + system_words(errno);
    return {};
  }
  // O_NOFOLLOW refuses a symbolic link in the folder's place. The owner and mode are then checked
  // on the descriptor, so they belong to the very folder that was opened.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    error = "не удалось открыть папку " + folder.string() + ": " + system_words(errno);
    return {};
  }
  if (st.st_uid != ::geteuid()) {
    error = "папка " + folder.string() + " принадлежит другому пользователю";
    return {};
  }
  // Octal 077 covers group and others: 0755 leaves 055 and is narrowed to 0700, while 0700 leaves
  // 0 and is kept.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
    error = "папку " + folder.string() + " не удалось закрыть от других: " + system_words(errno);
    return {};
  }
  return fd;
}

// The socket's address. A path longer than sun_path allows is reached
// through the folder's descriptor, whose /proc name is short.
bool socket_address(int folder_fd, const fs::path& folder, const std::string& file, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::string path = (folder / file).string();
  // Linux has 108 bytes in sun_path, and one must stay free for the final zero: a 107-byte path
  // fits, a 108-byte one goes through /proc. With descriptor 7 that name takes 47 bytes. The
  // descriptor must stay open until bind or connect has used the address.
  if (path.size() >= sizeof address.sun_path)
    path = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + file;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// The user of the process at the other end of a connected socket.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Waits until `fd` has `events`, or the deadline. False on time-out or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Computed anew each turn, so interruptions by signals do not lengthen the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

std::string lock_file(const InstancePlace& place) { return place.name + ".lock"; }
std::string socket_file(const InstancePlace& place) { return place.name + ".socket"; }

}  // namespace

struct InstanceServer::State {
  fs::path socket_path;
  // The order counts: members are destroyed last to first, so the listener closes before the lock
  // is released.
  UniqueFd folder, lock, listener;
  // Written once to stop the thread.
  UniqueFd wake_read, wake_write;
  std::thread thread;
};

InstanceServer::InstanceServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceServer::~InstanceServer() {
  if (state_->thread.joinable()) {
    const char stop = 1;
    // The thread looks at the pipe between connections, so the join can take as long as the
    // current one: up to IO_LIMIT plus the handler's time. The byte stays unread, so it is not
    // missed.
    while (::write(state_->wake_write.get(), &stop, 1) < 0 && errno == EINTR) {
    }
    state_->thread.join();
  }
  // The name is still this program's: it holds the lock until the end of
  // this destructor.
  ::unlink(state_->socket_path.c_str());
}

namespace {

// One connection: the sender's message, read to its end (bounded in size and
// time), handed to `handler`; the answer is one byte, '1' taken, '0' dropped.
void serve_connection(int fd, const InstanceServer::Handler& handler, std::size_t limit) {
  // A stranger gets no answer; the connection just closes.
  if (!same_user(fd)) {
    handler({InstanceDelivery::Kind::stranger, {}});
    return;
  }
  InstanceDelivery delivery;
  const auto deadline = Clock::now() + IO_LIMIT;
  char buffer[65536];
  for (;;) {
    if (!wait_for(fd, POLLIN, deadline)) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Checked before appending, so no more than limit bytes are ever kept. With a limit of 100 and
    // 90 bytes held, 10 more pass and 11 more make it oversized.
    if (delivery.bytes.size() + static_cast<std::size_t>(n) > limit) {
      delivery.kind = InstanceDelivery::Kind::oversized;
      delivery.bytes.clear();
      break;
    }
    delivery.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  const bool oversized = delivery.kind == InstanceDelivery::Kind::oversized;
  // The handler comes first in the condition, so it hears of an oversized message too; its result
  // then does not count.
  const bool taken = handler(std::move(delivery)) && !oversized;
  // A sender that has gone causes neither a SIGPIPE nor a wait.
  const char answer = taken ? '1' : '0';
  (void)::send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

void InstanceServer::serve(Handler handler, std::size_t limit) {
  State& s = *state_;
  // The thread holds plain descriptor numbers, not owners: State must keep them open until the
  // join in the destructor.
  s.thread = std::thread(
      [listener = s.listener.get(), wake = s.wake_read.get(), handler = std::move(handler), limit] {
        for (;;) {
          pollfd p[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
          if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
          }
          // Tested before the listener, so a stop wins over senders still waiting in the queue.
          if (p[1].revents != 0) return;
          if ((p[0].revents & POLLIN) == 0) continue;
          UniqueFd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
          if (!connection) continue;
          serve_connection(connection.get(), handler, limit);
        }
      });
}

InstanceClaim claim_instance(const fs::path& data_dir) {
  InstanceClaim claim;
  const InstancePlace place = instance_place(data_dir);
  auto state = std::make_unique<InstanceServer::State>();
  // Early returns destroy state, which closes what was opened so far and gives up the lock; unless
  // changed, result stays unavailable.
  state->folder = open_private_folder(place.folder, claim.error);
  if (!state->folder) return claim;
  // An flock lasts while any copy of its descriptor is open; O_CLOEXEC keeps programs started from
  // here from holding it after this one has ended.
  state->lock = UniqueFd(::openat(state->folder.get(), lock_file(place).c_str(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  struct stat st {};
  if (!state->lock || ::fstat(state->lock.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid()) {
    claim.error = "файл блокировки в " + place.folder.string() + " не годится";
    return claim;
  }
  if (::flock(state->lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      claim.result = InstanceClaim::Result::running;
    } else {
      claim.error = "не удалось взять блокировку: " + system_words(errno);
    }
    return claim;
  }
  // The lock is this program's: whatever has the socket's name is left over
  // from a program that ended without removing it.
  state->socket_path = place.folder / socket_file(place);
  ::unlinkat(state->folder.get(), socket_file(place).c_str(), 0);
  sockaddr_un address{};
  if (!socket_address(state->folder.get(), place.folder, socket_file(place), address)) {
    claim.error = "слишком длинный путь " + state->socket_path.string();
    return claim;
  }
  state->listener = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // The mode is set between bind, which creates the socket file, and listen, before which
  // connecting fails; so nobody connects under a wider mode.
  if (!state->listener ||
      ::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::fchmodat(state->folder.get(), socket_file(place).c_str(), 0600, 0) != 0 ||
      ::listen(state->listener.get(), 16) != 0) {
    claim.error = "не удалось открыть сокет " + state->socket_path.string() + ": " + system_words(errno);
    return claim;
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    claim.error = "не удалось создать канал: " + system_words(errno);
    return claim;
  }
  state->wake_read = UniqueFd(pipe_fds[0]);
  state->wake_write = UniqueFd(pipe_fds[1]);
  claim.result = InstanceClaim::Result::first;
  // Senders can already connect: up to the queue's length they wait for serve(), within their own
  // IO_LIMIT.
  claim.server = std::make_unique<InstanceServer>(std::move(state));
  return claim;
}

SendResult send_to_instance(const fs::path& data_dir, std::string_view message, std::string& error) {
  const InstancePlace place = instance_place(data_dir);
  const UniqueFd folder = open_private_folder(place.folder, error);
  if (!folder) return SendResult::failed;
  struct stat st {};
  if (::fstatat(folder.get(), socket_file(place).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    error = "нет сокета запущенной программы: " + system_words(errno);
    return SendResult::failed;
  }
  // The lookup did not follow links, so a symbolic link fails this test as well.
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
    error = "сокет " + (place.folder / socket_file(place)).string() + " чужой";
    return SendResult::failed;
  }
  sockaddr_un address{};
  if (!socket_address(folder.get(), place.folder, socket_file(place), address)) {
    error = "слишком длинный путь к сокету";
    return SendResult::failed;
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = "запущенная программа не отвечает: " + system_words(errno);
    return SendResult::failed;
  }
  if (!same_user(fd.get())) {
    error = "сокет открыт процессом другого пользователя";
    return SendResult::failed;
  }
  // One deadline for sending and for the answer together: after 3 s of sending, 2 s remain.
  const auto deadline = Clock::now() + IO_LIMIT;
  while (!message.empty()) {
    if (!wait_for(fd.get(), POLLOUT, deadline)) {
      error = "запущенная программа не принимает сообщение";
      return SendResult::failed;
    }
    const ssize_t n = ::send(fd.get(), message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      // The program may have refused an oversized message half-way; its
      // answer, if any, says so.
      break;
    }
    message.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(fd.get(), SHUT_WR);
  char answer = 0;
  if (!wait_for(fd.get(), POLLIN, deadline) || ::read(fd.get(), &answer, 1) != 1) {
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
