// Per-job temporary folders inside the download folder, which make a
// stopped download continue where it stopped when the same link is added
// again with the same format options, even after a restart.
//
// All functions run on the user-interface thread; they touch only the file
// system and never fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/settings.h"

namespace pelmora {

// The folder inside a download folder that holds every job folder.
inline constexpr std::string_view TEMP_DIRNAME = ".pelmora-tmp";
inline constexpr int TEMP_MAX_AGE_DAYS = 14;

// The key text of a job folder: a compact JSON array of the link, quality,
// container, H.264 preference, playlist and subtitles switches, with every
// character from U+007F upward escaped, so the text is pure ASCII. Only
// these options decide where unfinished pieces are kept.
std::string temp_dir_key(const std::string& url, const Options& opts);

// The job folder for `url` with `opts`: opts.folder, TEMP_DIRNAME, then the
// first 12 hexadecimal digits of the SHA-1 of the key text. Pure computation;
// creates nothing.
std::string job_temp_dir(const std::string& url, const Options& opts);

// Deletes the job folder with everything in it, never following a symbolic
// link out of it (what cannot be deleted stays), then deletes the folder
// above it when that is now empty. Does nothing when the folder above it
// (TEMP_DIRNAME) is not a plain folder: a symbolic link or a junction there
// leads somewhere else, which is not the program's to delete.
void remove_temp_dir(const std::string& path);

// Deletes the working copy that an interrupted post-processing step leaves
// beside `target`: "{stem}.temp{extension}" in the target's folder, where the
// extension is the target's name from its last point on (empty without a
// point). Does nothing when `target` is absent or empty.
void remove_interrupted_temp_file(const std::optional<std::string>& target);

// Removes, with remove_temp_dir, every job folder in TEMP_DIRNAME inside
// `folder` last modified more than `max_age_days` days ago. Only plain
// folders count: files and links lying there directly are left alone, and a
// TEMP_DIRNAME that is not a plain folder itself (a symbolic link, a
// junction, a file) is not looked into at all; its path is returned then, for
// the caller to report the refusal. Stops silently at the first entry that
// cannot be examined.
std::optional<std::string> cleanup_old_temp(const std::string& folder, int max_age_days = TEMP_MAX_AGE_DAYS);

}  // namespace pelmora
