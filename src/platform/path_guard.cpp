#include "platform/path_guard.h"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;

// Whether `root`'s names begin `path`'s, and `path` has at least one more.
// Both are resolved: absolute, normal, without a trailing separator's empty
// name.
bool below(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the empty name after a trailing separator
    if (p == path.end() || !same_entry_name(*r, *p)) return false;
  }
  for (; p != path.end(); ++p)
    if (!p->empty()) return true;
  return false;
}

}  // namespace

bool lies_inside(const fs::path& path, std::initializer_list<fs::path> folders) {
  const fs::path target = resolve_path(path);
  if (target.empty()) return false;
  for (const fs::path& folder : folders) {
    if (folder.empty()) continue;
    const fs::path root = resolve_path(folder);
    if (!root.empty() && below(target, root)) return true;
  }
  return false;
}

}  // namespace pelmora::platform
