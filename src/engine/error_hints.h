// Short Russian hints for yt-dlp's error messages.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// What else than the message decides a hint.
struct ErrorContext {
  // Whether the program found ffmpeg (and so gave it to yt-dlp). Without it
  // yt-dlp asks only for ready-made files with picture and sound, so "the
  // requested format is not available" means that the site has them only
  // apart, and ffmpeg is what is missing, not another quality.
  bool ffmpeg = true;
};

// Turns one error text as Progress collects it (without "ERROR:") into a
// short hint that tells the user what to do, or gives `message` back
// unchanged when it is not recognised. A leading "[tag] id: " is left out of
// the matching, so a site name or a video id never decides the hint; the rest
// is compared in Unicode lower case (Cyrillic included) against the fragments
// of an ordered table, the first hit of a row that applies in `context`
// winning.
//
// Pure; thread-safe.
std::string explain_error(std::string_view message, const ErrorContext& context = {});

// The note for a finished file that yt-dlp fetched over HLS without ffmpeg:
// the pieces of an HLS stream are MPEG-TS, and only ffmpeg turns them into
// the MP4 that the file's name promises. Names the command that installs
// ffmpeg.
std::string mpegts_hint();

}  // namespace pelmora
