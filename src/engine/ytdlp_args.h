// The command line of one yt-dlp download.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/settings.h"
#include "engine/tools.h"

namespace pelmora {

// Machine-readable lines that yt-dlp prints among its console output. Each
// begins with "@@", the run's token, a kind letter and a blank, and then
// holds JSON:
//   P  the progress state, on every progress report of a file download;
//   V  the chosen video's information, once per video;
//   D  the path of the file that the download gave (or found already there),
//      before post-processing begins;
//   F  the path of each finished file, once it has been moved to its place.
// yt-dlp also prints web text as it is (a playlist's title, newlines and
// all), so a page can make any line appear. The token is drawn afresh for
// every run and never leaves the machine (no request carries it), so no page
// can know it: a line that carries it comes from these templates.
inline constexpr char PROGRESS_LINE = 'P';
inline constexpr char VIDEO_LINE = 'V';
inline constexpr char DOWNLOADED_LINE = 'D';
inline constexpr char FILE_LINE = 'F';

// Letters and digits of a run's token: 62^16, about 95 bits.
inline constexpr std::size_t RUN_TOKEN_LENGTH = 16;

// A fresh token from the system's random source.
std::string new_run_token();

// "@@{token}{kind} ": how the machine-readable lines of kind `kind` begin.
std::string line_prefix(std::string_view token, char kind);

// The JSON parts of the print templates (yt-dlp's output-template language;
// "j" formats a value as JSON).
inline constexpr std::string_view PROGRESS_FIELDS =
    "%(progress.{status,downloaded_bytes,total_bytes,total_bytes_estimate,speed,eta,"
    "fragment_index,fragment_count})j";
inline constexpr std::string_view VIDEO_FIELDS =
    "%(.{id,title,playlist_title,format_id,height,ext,filesize,filesize_approx,uploader,"
    "duration,thumbnail,protocol,webpage_url,_type,playlist_count,playlist_index})j";
inline constexpr std::string_view FILEPATH_FIELD = "%(filepath)j";

// The print templates of the run with `token`, each with its stage: such as
// "download:@@{token}P %(progress.{...})j".
std::string progress_template(std::string_view token);
std::string video_template(std::string_view token);
std::string downloaded_template(std::string_view token);
std::string file_template(std::string_view token);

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

// Web text that becomes a path component is cleaned before the names are
// formed (yt-dlp's "--replace-in-metadata", before anything else runs on a
// video): in the title, the playlist's title and the id, every run of
// control characters (C0, DEL, C1), line and paragraph separators and
// bidirectional embeddings, overrides and isolates becomes one blank; then
// white space and points at the start of the title and the playlist's title
// go. So no component is ".", ".." or a hidden name, and none holds a
// character that a terminal or a file manager would act on or show
// otherwise. A title left empty is named "NA" by yt-dlp; a playlist's title
// left empty puts the items into the download folder itself. Python regular
// expressions, as yt-dlp reads them.
inline constexpr std::string_view NAME_FIELDS = "title,playlist_title,id";
inline constexpr std::string_view NAME_CONTROLS =
    R"([\x00-\x1f\x7f-\x9f\u2028\u2029\u202a-\u202e\u2066-\u2069]+)";
inline constexpr std::string_view NAME_LEADING_FIELDS = "title,playlist_title";
inline constexpr std::string_view NAME_LEADING = R"(^[\s.]+)";

// What "--embed-metadata" hands to ffmpeg, cut to a length that fits any
// command line (one argument may hold 128 KiB on Linux, a whole command
// line 32,767 UTF-16 units on Windows): each metadata key gets the first
// `chars` characters of the value yt-dlp would give it, from the same
// fields in the same order, through yt-dlp's "meta_" fields. A key whose
// fields are all missing or empty stays unset, as without the cut.
struct MetadataCut {
  std::string_view fields;  // yt-dlp's sources of the value, first present wins
  int chars;
  std::string_view keys;  // the metadata keys that take it, comma-separated
};
inline constexpr MetadataCut METADATA_CUTS[] = {
    {"track,title", 500, "title"},
    {"description", 2000, "synopsis,description"},
    {"webpage_url", 2000, "comment,purl"},
    {"artist,artists,creator,creators,uploader,uploader_id", 500, "artist"},
    {"composer,composers", 500, "composer"},
    {"genre,genres,categories,tags", 500, "genre"},
    {"album,series", 500, "album"},
    {"album_artist,album_artists", 500, "album_artist"},
    {"series", 500, "show"},
    {"episode,episode_id", 500, "episode_id"},
};

// The "--parse-metadata" value of one cut: the fields' first value, lists
// joined with ", ", cut to `chars` characters ("%(a,b|).Nl"), read whole
// into each "meta_" key; an empty value matches nothing and sets no key.
std::string metadata_cut_arg(const MetadataCut& cut);

inline constexpr std::string_view SUBTITLE_LANGS = "ru,ru-RU,ru-orig,en,en-US,en-GB,en-orig";

// The arguments of the download of `url` (without the program path, which the
// caller puts in front): finished files go to opts.folder, or to `home` when
// one is given (a run whose files the program moves into place itself),
// unfinished pieces to `temp_dir`, and the machine-readable lines carry
// `token` (the token of the Progress that reads the run). Without the
// playlist switch a link that is only a playlist is listed, not downloaded
// ("--flat-playlist"). `items`, when given, limits a playlist to those
// entries ("--playlist-items", such as "2,5"; the entries keep their
// numbers in the playlist and so their names). The link comes last, after
// "--", so it is never read as an option.
std::vector<std::string> build_args(const std::string& url, const Options& opts, const Tools& tools,
                                    const std::string& temp_dir, std::string_view token,
                                    std::string_view home = {}, std::string_view items = {});

}  // namespace pelmora
