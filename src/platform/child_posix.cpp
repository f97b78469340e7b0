#include "platform/child_posix.h"
#include "platform/children.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>

extern char** environ;

namespace pelmora::platform {
namespace {

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// The children not yet destroyed, for the program's exit.
struct Children {
  std::mutex mutex;
  std::set<Child*> live;  // guarded by mutex
  bool exiting = false;   // guarded by mutex
};

// Never destroyed: the exit handler may run after static destructors have
// begun, and threads that the exit does not wait for may still start or end
// children. Made with the first child, which registers the handler.
Children& children() {
  static Children* all = [] {
    auto* made = new Children;
    std::atexit([] { end_children(); });
    return made;
  }();
  return *all;
}

}  // namespace

void end_children() noexcept {
  Children& all = children();
  std::lock_guard lock(all.mutex);
  all.exiting = true;
  for (Child* child : all.live) child->kill_tree();
}

namespace {

bool make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return true;
}

}  // namespace

std::unique_ptr<Child> Child::spawn(const std::vector<std::string>& argv, const SpawnOptions& options,
                                    int& error) {
  error = 0;
  if (argv.empty()) {
    error = ENOENT;
    return nullptr;
  }
  std::unique_ptr<Child> child(new Child);
  UniqueFd child_in, child_out, child_err;
  if ((options.stdin_pipe && !make_pipe(child_in, child->in_)) || !make_pipe(child->out_, child_out) ||
      (!options.merge_stderr && !make_pipe(child->err_, child_err))) {
    error = errno;
    return nullptr;
  }

  FileActions fa;
  if (options.stdin_pipe)
    posix_spawn_file_actions_adddup2(&fa.actions, child_in.get(), 0);
  else
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, child_out.get(), 1);
  posix_spawn_file_actions_adddup2(&fa.actions, options.merge_stderr ? child_out.get() : child_err.get(), 2);
  // Descriptors that a library opened without O_CLOEXEC must not leak into
  // the child either: a leaked pipe end would keep another task's reader
  // from ever seeing the end of its output.
  posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);

  SpawnAttr sa;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&sa.attr, 0);
  posix_spawnattr_setsigmask(&sa.attr, &none);
  posix_spawnattr_setsigdefault(&sa.attr, &defaults);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa.actions, &sa.attr, args.data(), environ);
  if (rc != 0) {
    error = rc;
    return nullptr;
  }
  child->pid_ = pid;
  Children& all = children();
  std::lock_guard lock(all.mutex);
  all.live.insert(child.get());
  // Started while the program exits: it would outlive it.
  if (all.exiting) child->kill_tree();
  return child;
}

Child::~Child() {
  if (pid_ <= 0) return;
  {
    // Before anything else: the exit handler must not reach a child that is
    // going. (Lock order: the set's lock, then a child's own.)
    Children& all = children();
    std::lock_guard lock(all.mutex);
    all.live.erase(this);
  }
  bool reaped;
  {
    std::lock_guard lock(mutex_);
    reaped = reaped_;
  }
  if (!reaped) {
    kill_tree();
    wait();
  }
}

int Child::wait() {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(mutex_);
  if (!reaped_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    reaped_ = true;
  }
  return status_;
}

void Child::kill_tree() {
  std::lock_guard lock(mutex_);
  if (!reaped_ && pid_ > 0) ::kill(-pid_, SIGKILL);
}

}  // namespace pelmora::platform
