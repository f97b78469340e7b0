// Reading and writing the program's own files (settings, crash log). On
// POSIX they are created readable and writable by their owner only, because
// the settings may hold a proxy address with a password and the crash log may
// quote it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelmora::platform {

// What read_regular_file found.
struct FileContent {
  enum class Status {
    read,         // `bytes` holds the whole file
    missing,      // nothing by that name, or a symbolic link to nothing
    not_regular,  // a folder, a FIFO, a device or any other kind of entry
    too_large,    // a regular file larger than the limit
    failed,       // the system refused (no permission, say): see `error`
  };
  Status status = Status::missing;
  std::string bytes;
  std::string error;  // failed: the system's message
};

// Reads `path` whole when it is a regular file (symbolic links followed) of
// at most `max_bytes`. Nothing else is read, so no entry in the file's place
// can hang the caller or feed it without end: opening never waits (a FIFO
// without a writer included), and the kind and size that count are those of
// the file actually opened, not of whatever the name meant a moment before.
//
// Thread-safe (touches only the file system).
FileContent read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// The entry that `path` finally names: when `path` is a symbolic link, or a
// chain of them, the place its last link points to (the folder above it with
// its own links resolved); `path` itself otherwise, and also when a link on
// the way cannot be read or the chain goes round in a circle. On Windows a
// link to nothing stays `path`.
std::filesystem::path link_target(const std::filesystem::path& path);

// Replaces `target` with `bytes` so that it is never seen half-written, also
// while other processes (a second window of the program) replace it at the
// same moment: writes a temporary file of this call's own in the target's
// folder (see temporary_name), flushes it to the disk, then renames it over
// `target` in one step. The folder must exist.
//
// A `target` that is a symbolic link is written through: the file it finally
// names (link_target) is the one replaced, in that file's own folder, and the
// link stays as it is. What is not a regular file there (a folder, a device)
// is never replaced: the call fails and leaves it.
//
// Temporary files never pile up: a failed call removes its own, and every
// call first removes those that processes killed in the middle of a call
// left behind. A temporary file is locked for as long as its call runs
// (flock on POSIX; on Windows it is open without sharing), which tells a
// living writer's file from a dead one's.
//
// Throws pelmora::Error with the system's message and the path concerned
// (the file that was missing, for one) when a step fails; `target` is then
// untouched.
void replace_file(const std::filesystem::path& target, std::string_view bytes);

// Appends `bytes` to `path`, creating the file when it is missing. Returns
// false on any failure.
bool append_file(const std::filesystem::path& path, std::string_view bytes);

// The name of a fresh temporary file for the target named `target_name`:
// "{target_name}.{12 random ASCII letters and digits}.tmp", such as
// "settings.json.q3ZxW0aLk9Tb.tmp".
std::string temporary_name(std::string_view target_name);

// Whether `name` has the form that temporary_name gives for `target_name`.
bool is_temporary_name(std::string_view name, std::string_view target_name);

}  // namespace pelmora::platform
