#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/remove_tree.h"

namespace pelmora::platform {
namespace {

// Deeper folders are left alone rather than running out of descriptors.
constexpr int MAX_DEPTH = 128;

// Removes everything inside the folder open as `dir`. Every step is relative
// to an open folder and opens with O_NOFOLLOW, so a link put in place of a
// folder is unlinked, never entered.
void remove_contents(int dir, int depth) {
  const int listing = dup(dir);
  if (listing < 0) return;
  DIR* d = fdopendir(listing);
  if (!d) {
    close(listing);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(d);
  for (const std::string& name : names) {
    if (unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR && errno != EPERM) continue;  // cannot be removed: it stays
    if (depth >= MAX_DEPTH) continue;
    const int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    remove_contents(sub, depth + 1);
    close(sub);
    unlinkat(dir, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

void remove_tree(const std::filesystem::path& path) noexcept {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlink(path.c_str());  // a file, or a link: the entry itself
    return;
  }
  const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  remove_contents(dir, 0);
  close(dir);
  rmdir(path.c_str());
}

bool is_plain_folder(const std::filesystem::path& path) noexcept {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace pelmora::platform
