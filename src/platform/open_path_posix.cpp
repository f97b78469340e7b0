#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/error_text.h"
#include "platform/open_path.h"

extern char** environ;

namespace pelmora::platform {

void open_with_default_program(const std::filesystem::path& path, OpenFailed failed) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) throw Error(error_words(ec));
  const std::string target = absolute.string();
  std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == ENOENT) throw Error("Не найдена программа xdg-open: установите пакет xdg-utils.");
  if (rc != 0) throw Error(error_words(std::error_code(rc, std::generic_category())) + " (xdg-open)");
  // Waited for off the caller's thread: xdg-open lives as long as what it
  // opened. Its standard streams stay the program's: the program it starts
  // inherits them, and a pipe that closed under it could end it.
  std::thread([pid, target, failed = std::move(failed)] {
    int status = 0;
    pid_t done = -1;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done != pid || !failed) return;
    int code = 0;
    if (WIFEXITED(status))
      code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      code = 128 + WTERMSIG(status);
    if (code == 0) return;
    failed(OpenFailure{xdg_open_failure(code),
                       "xdg-open «" + target + "» завершился с кодом " + std::to_string(code)});
  }).detach();
}

}  // namespace pelmora::platform
