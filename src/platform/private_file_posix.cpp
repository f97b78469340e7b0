#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "platform/error.h"
#include "platform/private_file.h"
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
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int lock(int fd, int how) {
  int rc;
  while ((rc = ::flock(fd, how)) != 0 && errno == EINTR) {
  }
  return rc;
}

// Removes the temporary files of `target_name` in `folder` whose writers are
// gone: a living writer holds the lock on its file from its creation to its
// rename. The lock is taken before the name is removed and the name is
// checked to still mean the locked file, so a file that a writer has just
// created is never taken from it (see create_temporary).
void remove_stale_temporaries(const fs::path& folder, const std::string& target_name) {
  UniqueFd dir_fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) return;
  DIR* dir = ::fdopendir(::dup(dir_fd.get()));
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temporary_name(entry->d_name, target_name)) continue;
    UniqueFd fd(::openat(dir_fd.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || lock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat locked {
    }, named{};
    if (::fstat(fd.get(), &locked) == 0 && S_ISREG(locked.st_mode) &&
        ::fstatat(dir_fd.get(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
      ::unlinkat(dir_fd.get(), entry->d_name, 0);
  }
  ::closedir(dir);
}

// A new, empty, locked temporary file for `target`, readable and writable by
// its owner only; its path goes to `temp`. A file is never one left behind,
// nor what a link there points to (O_EXCL).
UniqueFd create_temporary(const fs::path& target, fs::path& temp) {
  const fs::path folder = target.parent_path();
  const std::string target_name = target.filename().string();
  for (int attempt = 0;; ++attempt) {
    temp = folder / temporary_name(target_name);
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
      if (errno == EEXIST && attempt < 100) continue;
      fail(errno, temp);
    }
    if (lock(fd.get(), LOCK_EX) != 0) {
      const int error = errno;
      ::unlink(temp.c_str());
      fail(error, temp);
    }
    // Another call's clean-up may have taken the lock between the creation
    // and ours, and removed the file then: it counted it as a dead writer's.
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_nlink > 0) return fd;
  }
}

// What to say of an entry that is not a regular file.
std::string not_regular_message(mode_t mode) {
  return S_ISDIR(mode) ? std::strerror(EISDIR) : "not a regular file";
}

}  // namespace

FileContent read_regular_file(const fs::path& path, std::size_t max_bytes) {
  FileContent content;
  const auto refuse = [&](FileContent::Status status, int error = 0) {
    content.status = status;
    if (error != 0) content.error = std::strerror(error);
    return content;
  };
  // Anything but a regular file is refused before it is opened: opening a
  // device may have effects of its own.
  // A file where a folder of the path should be means that nothing of that
  // name exists either.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0)
    return errno == ENOENT || errno == ENOTDIR ? refuse(FileContent::Status::missing)
                                               : refuse(FileContent::Status::failed, errno);
  if (!S_ISREG(named.st_mode)) return refuse(FileContent::Status::not_regular);
  // Without waiting: a FIFO put in the file's place since the look above
  // opens at once, and the look at what was opened refuses it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd)
    return errno == ENOENT ? refuse(FileContent::Status::missing)
                           : refuse(FileContent::Status::failed, errno);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return refuse(FileContent::Status::failed, errno);
  if (!S_ISREG(opened.st_mode)) return refuse(FileContent::Status::not_regular);
  if (static_cast<std::uintmax_t>(opened.st_size) > max_bytes) return refuse(FileContent::Status::too_large);
  // Read until the end, or until the file has grown past the limit.
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(FileContent::Status::failed, errno);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > max_bytes) return refuse(FileContent::Status::too_large);
  }
  content.status = FileContent::Status::read;
  content.bytes = std::move(bytes);
  return content;
}

fs::path link_target(const fs::path& path) {
  // Linux gives up after 40 links in one lookup; so does this.
  constexpr int MAX_LINKS = 40;
  fs::path current = path;
  for (int links = 0; links <= MAX_LINKS; ++links) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec)) || ec) {
      if (links == 0) return path;
      const fs::path folder = fs::weakly_canonical(current.parent_path(), ec);
      return ec ? current : folder / current.filename();
    }
    const fs::path next = fs::read_symlink(current, ec);
    if (ec || next.empty()) return path;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return path;
}

void replace_file(const fs::path& link_or_target, std::string_view bytes) {
  const fs::path target = link_target(link_or_target);
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
    throw Error(not_regular_message(existing.st_mode) + ": " + to_utf8(target));
  remove_stale_temporaries(target.parent_path(), target.filename().string());
  fs::path temp;
  UniqueFd fd = create_temporary(target, temp);
  // From here on a failure removes the temporary file before it reports.
  const auto fail_removing = [&](int error, const fs::path& path) {
    ::unlink(temp.c_str());
    fail(error, path);
  };
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) fail_removing(errno, temp);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    // ENOENT names whichever of the two is missing: the temporary file, if
    // something removed it, or else the target's folder.
    struct stat st {};
    const bool temp_gone = error == ENOENT && ::fstat(fd.get(), &st) == 0 && st.st_nlink == 0;
    fail_removing(error, temp_gone ? temp : target);
  }
  // The lock goes with the descriptor, after the rename: until then the
  // file is this call's.
  fd.reset();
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
