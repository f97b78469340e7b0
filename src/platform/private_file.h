// Writing the program's own files (settings, crash log). On POSIX they are
// created readable and writable by their owner only, because the settings may
// hold a proxy address with a password and the crash log may quote it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelmora::platform {

// Replaces `target` with `bytes` so that it is never seen half-written, also
// while other processes (a second window of the program) replace it at the
// same moment: writes a temporary file of this call's own in the target's
// folder (see temporary_name), flushes it to the disk, then renames it over
// `target` in one step. The folder must exist.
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
