// Writing the program's own files (settings, crash log). On POSIX they are
// created readable and writable by their owner only, because the settings may
// hold a proxy address with a password and the crash log may quote it.
#pragma once

#include <filesystem>
#include <string_view>

namespace pelmora::platform {

// Replaces `target` with `bytes` so that it is never seen half-written:
// writes `temp` (removing an earlier file of that name first), flushes it to
// the disk, then renames it over `target` in one step. The folder must exist.
// Throws pelmora::Error with the system's message and the path concerned when
// a step fails; `target` is then untouched and `temp` may stay behind.
void replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                  std::string_view bytes);

// Appends `bytes` to `path`, creating the file when it is missing. Returns
// false on any failure.
bool append_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pelmora::platform
