// Where the program may act on a path that came from yt-dlp's output. Such a
// path is deleted, opened or shown only when, with every link resolved, it
// lies inside one of the job's folders; anything else is refused.
//
// Windows: the existing part of the path is resolved by the file system
// itself (GetFinalPathNameByHandleW, which follows symbolic links and
// junctions), "." and ".." are taken as Windows takes them, before any link,
// and names are compared without regard to letter case. Elsewhere: the
// existing part as realpath resolves it, names compared byte for byte.
//
// Thread safety: any thread (touches only the file system).
#pragma once

#include <filesystem>
#include <initializer_list>

namespace pelmora::platform {

// `path` made absolute, with its longest existing part resolved by the file
// system (every link followed) and the rest appended with "." and ".." taken
// by their names. Empty when the path is empty or cannot be resolved, and
// when the first missing part is a link that points nowhere (what it would
// reach is unknown).
std::filesystem::path resolve_path(const std::filesystem::path& path);

// Whether `path`, resolved, lies below one of `folders`, each resolved: the
// folders themselves do not count, nor do empty folders. A path that cannot
// be resolved lies nowhere.
bool lies_inside(const std::filesystem::path& path, std::initializer_list<std::filesystem::path> folders);

// Whether two names of entries in one folder name the same entry: equal
// bytes on POSIX, equal without regard to letter case on Windows.
bool same_entry_name(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pelmora::platform
