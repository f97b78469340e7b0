// The command line of one yt-dlp download.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/settings.h"
#include "engine/tools.h"

namespace pelmora {

// Machine-readable lines that yt-dlp prints among its console output: "@@P "
// with the progress state, "@@V " with the chosen video's information and
// "@@F " with the path of each finished file, each followed by JSON.
inline constexpr std::string_view PROGRESS_TEMPLATE =
    "download:@@P %(progress.{status,downloaded_bytes,total_bytes,total_bytes_estimate,speed,eta,"
    "fragment_index,fragment_count})j";
inline constexpr std::string_view VIDEO_TEMPLATE =
    "video:@@V %(.{id,title,playlist_title,format_id,height,ext,filesize,filesize_approx,uploader,"
    "duration,thumbnail,protocol})j";
inline constexpr std::string_view FILE_TEMPLATE = "after_move:@@F %(filepath)j";

// File names relative to the download folder: playlist items go into a
// sub-folder named after the playlist and are numbered; video names carry
// the picture height when it is known.
inline constexpr std::string_view OUTPUT_PREFIX =
    "%(playlist_title&{}|.).80B/%(playlist_index&{:03d} - |)s%(title).150B [%(id)s]";
inline constexpr std::string_view AUDIO_OUTPUT_TEMPLATE =
    "%(playlist_title&{}|.).80B/%(playlist_index&{:03d} - |)s%(title).150B [%(id)s].%(ext)s";
inline constexpr std::string_view VIDEO_OUTPUT_TEMPLATE =
    "%(playlist_title&{}|.).80B/%(playlist_index&{:03d} - |)s%(title).150B [%(id)s]%(height& {}p|)s.%(ext)s";

static_assert(AUDIO_OUTPUT_TEMPLATE.starts_with(OUTPUT_PREFIX) &&
              AUDIO_OUTPUT_TEMPLATE.substr(OUTPUT_PREFIX.size()) == ".%(ext)s");
static_assert(VIDEO_OUTPUT_TEMPLATE.starts_with(OUTPUT_PREFIX) &&
              VIDEO_OUTPUT_TEMPLATE.substr(OUTPUT_PREFIX.size()) == "%(height& {}p|)s.%(ext)s");

inline constexpr std::string_view SUBTITLE_LANGS = "ru,ru-RU,ru-orig,en,en-US,en-GB,en-orig";

// The arguments of the download of `url` (without the program path, which the
// caller puts in front): finished files go to opts.folder, unfinished pieces
// to `temp_dir`. The link comes last, after "--", so it is never read as an
// option.
std::vector<std::string> build_args(const std::string& url, const Options& opts, const Tools& tools,
                                    const std::string& temp_dir);

}  // namespace pelmora
