// Opening a file or folder with the desktop's default program for it, the
// way a double click in the file manager would.
//
// Windows: the shell's "open" action (ShellExecuteW), which answers at once.
// Elsewhere: xdg-open, started from an argument vector. xdg-open waits for the
// program it starts, and can take seconds to give up without a desktop, so a
// detached thread of its own waits for it: its exit status tells whether
// anything opened, and a failure is reported from that thread.
//
// Thread safety: any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace pelmora::platform {

// An opener that started and then gave up.
struct OpenFailure {
  std::string reason;  // in the user's words (Russian): what is wrong
  std::string detail;  // for the program log: the opener and its exit status
};
// Called at most once, on a thread of the opener's own: never touch the
// window from it, post.
using OpenFailed = std::function<void(OpenFailure)>;

// Starts the default program for `path` (made absolute first, so that no path
// can pass for an option of the opener). Throws pelmora::Error, its text in
// the user's words, when the opener cannot be started or refuses at once;
// calls `failed` when it started and then reported a failure.
void open_with_default_program(const std::filesystem::path& path, OpenFailed failed = {});

// The words for xdg-open's exit status `code` (1 to 4 as xdg-open documents
// them; any other as a number).
std::string xdg_open_failure(int code);

}  // namespace pelmora::platform
