/*
 * Finds outside programs and runs them for the tests. Both run() and LocalServer start theirs
 * through spawn(), which hands back a pid and the read end of an output pipe. The server is given
 * its configuration as a file and answers with its port as the first line of output.
 */
#include "support/support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support/configured_paths.h"
#include "support/local_server_config.h"

extern char** environ;

namespace pelmora::test {
namespace fs = std::filesystem;

bool running_under_wine() { return false; }

fs::path build_dir() { return configured_build_dir(); }
fs::path support_dir() { return configured_support_dir(); }

fs::path require_tool(const std::string& name) {
  if (name == "yt-dlp") {
    fs::path p = build_dir() / "bin" / "yt-dlp";
    if (access(p.c_str(), X_OK) != 0)
      throw std::runtime_error("yt-dlp is missing: " + p.string() + " does not exist; run scripts/setup");
    return p;
  }
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    fs::path p = fs::path(dir) / name;
    // An empty PATH entry, as in "/bin::/usr/bin", is passed over; the regular-file test keeps out
    // folders, which can pass X_OK too.
    if (!dir.empty() && fs::is_regular_file(p) && access(p.c_str(), X_OK) == 0) return p;
  }
  throw std::runtime_error(name + " is missing: not found on PATH; run scripts/setup");
}

void set_last_write_time(const fs::path& p, fs::file_time_type time) { fs::last_write_time(p, time); }

namespace {

// Starts argv with standard output on a pipe (when out_fd is given) and
// standard input from /dev/null. Returns the pid.
pid_t spawn(const std::vector<std::string>& argv, int* out_fd) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2] = {-1, -1};
  if (out_fd && pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 is not close-on-exec, so it is all the child keeps of the pipe.
  if (out_fd) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid = -1;
  // A bare name such as setpriv is looked up on PATH; the error comes back as the result, not in
  // errno.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (out_fd) {
    // While the parent held this write end, its reads would never reach end of file.
    close(fds[1]);
    *out_fd = fds[0];
  }
  if (rc != 0) {
    if (out_fd) close(fds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  return pid;
}

}  // namespace

int run(const std::vector<std::string>& argv, std::string* out) {
  int fd = -1;
  pid_t pid = spawn(argv, out ? &fd : nullptr);
  // The output is drained before the wait: a child blocked on a full pipe would never end.
  if (out) {
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      out->append(buf, static_cast<size_t>(n));
    }
    close(fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is reported the way a shell does: SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

LocalServer::LocalServer(ServerConfig config) {
  const auto cfg = detail::server_config(config, dir_.path(), [](const fs::path& p) { return p.string(); });
  write_file(dir_ / "config.json", cfg.dump());
  int fd = -1;
  // setpriv sets PR_SET_PDEATHSIG in the server before it runs python3, so
  // the server goes when the thread that started it goes, on a crash too.
  pid_ = spawn({"setpriv", "--pdeathsig", "KILL", "--", "python3",
                (support_dir() / "http_server.py").string(), (dir_ / "config.json").string()},
               &fd);
  // Should the server end without printing a line, this stays empty, atoi gives 0 and the check
  // below throws.
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  close(fd);
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("the test HTTP server did not start");
}

LocalServer::~LocalServer() {
  // A pid of -1 would make kill() signal every process it may reach.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace pelmora::test
