// The user's usual folder for downloads, which the program offers as its
// download folder until the user chooses another.
#pragma once

#include <filesystem>

namespace pelmora::platform {

// Windows: "Downloads" in the home folder. Elsewhere the XDG download folder,
// as `xdg-user-dir DOWNLOAD` finds it: XDG_DOWNLOAD_DIR of user-dirs.dirs
// (in $XDG_CONFIG_HOME, else ~/.config), which holds the localised name
// ("$HOME/Загрузки"), else ~/Downloads. Either way the home folder when that
// folder does not exist; empty when no home folder is known.
std::filesystem::path download_dir();

}  // namespace pelmora::platform
