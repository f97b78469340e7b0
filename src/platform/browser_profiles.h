// The browsers' profiles, as far as the cookies fixes need them.
#pragma once

#include <filesystem>
#include <vector>

namespace pelmora::platform {

// The folders in which Firefox keeps its profiles on this system, the places
// yt-dlp looks in for Firefox's cookies: on Windows the roaming application
// data ("Mozilla\Firefox\Profiles", and the Microsoft Store package's); on
// POSIX "mozilla/firefox" in the configuration folder, "~/.mozilla/firefox",
// Flatpak's and Snap's.
std::vector<std::filesystem::path> firefox_profile_roots();

// Whether one of `roots` holds a Firefox profile with cookies: a
// "cookies.sqlite" in a folder directly below the root, or one level deeper.
// Never fails: what cannot be read holds none.
bool has_firefox_profile(const std::vector<std::filesystem::path>& roots = firefox_profile_roots());

}  // namespace pelmora::platform
