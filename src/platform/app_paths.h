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

}  // namespace pelmora::platform
