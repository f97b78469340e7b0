// Where a finished file lands, and where an existing file came from.
//
// Two different videos may get the same file name (a direct link's title
// and id are both its base name, so ".../clip.mp4" from any two sites is
// "clip [clip].mp4"). The program therefore records, for every file it
// saves, the address it came from, in a small record beside it: the hidden
// folder SOURCES_DIRNAME in the file's folder holds one record per file.
// Only a file whose record names the same address counts as already
// downloaded; a different or unknown origin leaves the name to that file,
// and the new one is saved under the first free name "{stem} (2){ext}",
// "{stem} (3){ext}", and so on.
//
// A record rather than the address yt-dlp embeds into the file's metadata:
// the record is there for every kind of file (subtitles, files saved without
// ffmpeg, containers without tags), it is read without starting a process,
// and yt-dlp's own run over an existing file of the same name rewrites that
// file's embedded metadata with the new address, so the file itself cannot
// be trusted to say where it came from.
//
// User-interface thread; touches only the file system; never throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

inline constexpr std::string_view SOURCES_DIRNAME = ".pelmora-sources";

// The address recorded for `file`, when its record is there, names this file
// and the file still has the size recorded (a file replaced by another one of
// the same name since then has no known origin).
std::optional<std::string> recorded_source(const std::filesystem::path& file);

// Records `source` as the origin of `file`, which exists. Failures are
// ignored: the file then has no known origin.
void record_source(const std::filesystem::path& file, std::string_view source);

// The name with " ({n})" before its extension: "clip [clip].mp4" and 2 give
// "clip [clip] (2).mp4"; n = 1 gives the name itself.
std::filesystem::path numbered_name(const std::filesystem::path& file, int n);

// Moves the finished file `from` to `wanted` or, when that name is taken, to
// the first free numbered name, and records `source` for it. A name whose
// file came from the same `source`, or that is one of `replaces` (the files
// of the run this one repeats), is replaced, in one step, only now that the
// new file is complete. Returns the file's new path, or nothing when it
// could not be moved (it then stays where it was).
std::optional<std::filesystem::path> place_file(const std::filesystem::path& from,
                                                const std::filesystem::path& wanted, std::string_view source,
                                                const std::vector<std::filesystem::path>& replaces = {});

}  // namespace pelmora
