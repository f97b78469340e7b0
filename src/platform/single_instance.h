// One program per user and data folder: the first start serves, later starts
// hand their message to it and end.
//
// The instance is named after the data folder, so that programs given
// different data folders (tests, portable copies) never meet, and two
// programs on the same folder never share its settings file.
//
// POSIX: a lock file and a Unix socket in a folder of mode 0700 that belongs
// to the user: $XDG_RUNTIME_DIR/pelmora when that variable names an absolute
// folder, else the folder "instance" inside the data folder. The lock is an
// flock, which the system releases however its holder ends, so a crashed
// program never blocks the next start; the socket (mode 0600) of a program
// that died is removed and made anew by the next one to take the lock. Both
// ends check the other's user through the socket's peer credentials: a
// stranger's process can neither send to the program nor pose as it.
//
// Windows: a named mutex in the session's namespace ("Local\"), released by
// the system with its holder, and a named pipe whose security descriptor
// grants access to the user alone, created as the first instance of its name
// and refusing remote clients.
//
// Thread safety: claim_instance and send_to_instance touch only the system;
// an InstanceServer calls its handler on a thread of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pelmora::platform {

// Where the instance of `data_dir` lives. POSIX: `folder` holds
// "{name}.lock" and "{name}.socket". Windows: `folder` is empty; the mutex is
// "Local\{name}" and the pipe "\\.\pipe\{name}".
struct InstancePlace {
  std::filesystem::path folder;
  std::string name;  // "pelmora-" and 16 hexadecimal digits of the data folder's SHA-1
};
InstancePlace instance_place(const std::filesystem::path& data_dir);

// What reached the running program.
struct InstanceDelivery {
  enum class Kind {
    message,    // `bytes` is what the sender sent
    oversized,  // the sender sent more than the limit; `bytes` is empty
    stranger,   // a process of another user connected; nothing was read
  };
  Kind kind = Kind::message;
  std::string bytes;
};

// The listening end, owned by the first program. Holds the lock (mutex) for
// as long as it lives; its destruction stops the thread and frees the name
// for the next start.
class InstanceServer {
 public:
  // Called on the server's thread for every delivery, one at a time; for a
  // message it returns whether the message was taken, which the sender
  // learns. The handler must not block for long: the next sender waits.
  using Handler = std::function<bool(InstanceDelivery)>;

  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Starts the thread. Messages sent before wait for it. Once only.
  void serve(Handler handler, std::size_t limit);

  struct State;
  explicit InstanceServer(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

struct InstanceClaim {
  enum class Result {
    first,        // this process is the instance now: `server`
    running,      // another process is: hand over with send_to_instance
    unavailable,  // the place cannot be used safely: `error` says why
  };
  Result result = Result::unavailable;
  std::unique_ptr<InstanceServer> server;
  std::string error;
};

// Takes the instance of `data_dir` without waiting.
InstanceClaim claim_instance(const std::filesystem::path& data_dir);

enum class SendResult {
  taken,    // the running program took the message
  refused,  // it answered, and dropped the message
  failed,   // no program of this user answered (see `error`)
};
// Sends `message` to the running program of `data_dir` and waits, at most a
// few seconds, for its answer. On Windows the program is first allowed to
// bring its window to the front.
SendResult send_to_instance(const std::filesystem::path& data_dir, std::string_view message,
                            std::string& error);

}  // namespace pelmora::platform
