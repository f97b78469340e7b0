// Where the program and the user's folders are.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pelmora::platform {

// The value of an environment variable as UTF-8; nullopt when it is unset.
std::optional<std::string> get_env(const char* name);

// The folder of the running executable, absolute, with links resolved. Empty
// when the system cannot tell.
std::filesystem::path executable_dir();

// The user's home folder: USERPROFILE on Windows, HOME on POSIX; when that is
// unset or empty, the system's record of the user (the profile folder, the
// password database entry). Empty when nothing is known.
std::filesystem::path home_dir();

// The per-user folder in which the program keeps its own data folder: APPDATA
// when it is set and not empty; otherwise, on Windows, the home folder, and on
// POSIX $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::filesystem::path config_base_dir();

// The per-user folder for data the program installs for itself (outside
// tools): on Windows LOCALAPPDATA when set and not empty, else
// AppData\Local in the home folder; on POSIX $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share.
std::filesystem::path data_base_dir();

// Where the program installs an outside tool: on Windows `bin_dir` (beside
// the program) when a file can be created there, as in a portable folder the
// user unpacked, otherwise `user_bin_dir`; on POSIX always `user_bin_dir`,
// since the program's own folder belongs to the system. May create
// `bin_dir` while trying it.
std::filesystem::path tool_install_dir(const std::filesystem::path& bin_dir,
                                       const std::filesystem::path& user_bin_dir);

}  // namespace pelmora::platform
