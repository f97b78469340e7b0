#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/unique_fd_posix.h"
#include "platform/utf8_path.h"

namespace pelmora::platform {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error, const fs::path& path) {
  throw Error(std::string(std::strerror(error)) + ": " + to_utf8(path));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

void replace_file(const fs::path& target, const fs::path& temp, std::string_view bytes) {
  // A fresh file (never one left behind, nor what a link there points to), so
  // that it is created with owner-only permissions.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) fail(errno, temp);
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) fail(errno, temp);
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) fail(errno, temp);
  if (::close(fd.release()) != 0) fail(errno, temp);
  if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno, target);
  // Makes the rename itself durable; the new file is in place either way.
  fs::path folder = target.parent_path();
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

bool append_file(const fs::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd) return false;
  return write_all(fd.get(), bytes);
}

}  // namespace pelmora::platform
