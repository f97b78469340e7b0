// Opening a file or folder with the desktop's default program for it, the
// way a double click in the file manager would.
//
// Windows: the shell's "open" action (ShellExecuteW). Elsewhere: xdg-open,
// started from an argument vector and not waited for; xdg-open waits for the
// program it starts, and can take seconds to give up without a desktop, so a
// detached thread of its own reaps it.
//
// Thread safety: any thread.
#pragma once

#include <filesystem>

namespace pelmora::platform {

// Starts the default program for `path` (made absolute first, so that no path
// can pass for an option of the opener). Throws pelmora::Error with the
// system's text when the opener cannot be started or refuses at once.
void open_with_default_program(const std::filesystem::path& path);

}  // namespace pelmora::platform
