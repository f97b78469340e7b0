// The state of one yt-dlp run, rebuilt from its output lines alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pelmora {

// Extensions of subtitle files, whose downloads do not count as streams.
inline constexpr std::array<std::string_view, 9> SUBTITLE_EXTS = {".vtt",  ".srt",  ".ass",  ".ssa",  ".ttml",
                                                                  ".srv1", ".srv2", ".srv3", ".json3"};
// Tags of post-processing lines; every tag beginning with "Fixup" counts too.
inline constexpr std::array<std::string_view, 11> POST_TAGS = {
    "Merger",         "Metadata",           "MoveFiles",          "ExtractAudio",
    "VideoRemuxer",   "EmbedSubtitle",      "EmbedThumbnail",     "ModifyChapters",
    "VideoConvertor", "SubtitlesConvertor", "ThumbnailsConvertor"};

// One job's download as yt-dlp reports it: phase, one overall fraction for the
// whole job (playlists and separately downloaded streams included), speed,
// remaining time, size, the video's information, the final files and the
// errors. Every output line of the job's yt-dlp process goes through feed,
// which also decides what reaches the job's log.
//
// yt-dlp prints web text as it is, so any line may be forged by a page (a
// playlist title with newlines in it). Paths therefore come only from the
// machine-readable lines that carry this Progress's token (ytdlp_args.h), or
// are checked against them: `files` holds only the "F" lines' paths;
// `existing_file` is a path that yt-dlp said was already there and that the
// next "D" line names too; `post_target` is a post-processing line's path
// that lies beside a "D" line's file under the same stem, or that an "F"
// line names. Lines of yt-dlp's own wording otherwise only move the bar and
// the status; "ERROR:" lines are checked against the exit status (end).
//
// Not thread-safe: a Progress belongs to the user-interface thread. The
// public fields are read directly; the controller also writes some of them
// when a job ends.
class Progress {
 public:
  std::string phase = "extract";  // "extract", "download" or "process"
  std::optional<std::string> title;
  std::optional<std::string> playlist_title;
  std::optional<std::string> uploader;
  std::optional<double> duration;  // seconds
  std::optional<long long> height;
  std::optional<std::string> thumbnail;    // address of the cover image
  long long item = 1;                      // playlist item being processed, from 1
  long long items = 1;                     // items of the playlist; 1 for a single video
  std::optional<double> fraction;          // 0 to 1; absent until the first measurement; never decreases
  std::optional<double> speed;             // bytes per second
  std::optional<double> eta;               // seconds left for the current file
  std::optional<double> size;              // expected bytes of the current item
  std::vector<std::string> files;          // final files, in the order reported
  std::vector<std::string> errors;         // text of every "ERROR:" line
  std::optional<std::string> retry;        // "{n} из {m}" while yt-dlp retries
  std::optional<std::string> post_target;  // file named at the end of the latest post-processing line
  bool already_downloaded = false;         // the final file was already there
  std::optional<std::string> existing_file;
  bool downloaded_something = false;  // a progress report of a media stream arrived
  // yt-dlp warned that it found no JavaScript runtime, or that it could not
  // solve the site's script challenge, so formats may be missing. (Web text
  // may forge it; it only changes the hint of a failure.)
  bool js_runtime_missing = false;
  // Some item came over HLS ("@@V" names a protocol beginning "m3u8"). Its
  // pieces are MPEG-TS; only ffmpeg makes them the MP4 their name says.
  bool hls = false;
  // The address of the video being processed (yt-dlp's "webpage_url"): the
  // origin recorded for its files.
  std::optional<std::string> webpage_url;
  // The video's number in its playlist (yt-dlp's "playlist_index", from 1);
  // absent for a video that is not a playlist's entry.
  std::optional<long long> playlist_index;
  // Entries of a playlist that yt-dlp only listed ("--flat-playlist") and
  // did not download, and the playlist's size as yt-dlp reported it.
  long long listed = 0;
  std::optional<long long> playlist_count;

  // A Progress whose token is fresh from the system's random source
  // (new_run_token), or the given one; the run it reads is built with
  // token(). An empty token is replaced by a fresh one.
  Progress();
  explicit Progress(std::string token);

  const std::string& token() const { return _token; }

  // Takes one output line (without its line break) and returns the text for
  // the job's log, or nothing for the machine-readable lines of this run and
  // for the lines of yt-dlp's metadata clean-up ("[MetadataParser] "), which
  // the program's own arguments cause once per field and video. Accepts any
  // bytes; never throws.
  std::optional<std::string> feed(std::string_view line) noexcept;

  // The run has exited with `exit_code`. yt-dlp exits with a status other
  // than 0 whenever it has reported an error; after a run that exited with
  // 0 every "ERROR:" line was web text, and `errors` is emptied.
  void end(std::int64_t exit_code);

  // The per-item state, for tests and diagnostics.
  int streams() const { return _streams; }
  int stream_index() const { return _stream_index; }
  std::optional<double> expected_size() const { return _expected_size; }
  double finished_bytes() const { return _finished_bytes; }
  // The paths of the "D" lines, in order: each file as the download left it,
  // before it was moved to its place.
  const std::vector<std::string>& downloaded() const { return _downloaded; }

 private:
  void _reset_item();
  void _on_video(const nlohmann::json& info);
  void _on_destination(const std::string& path);
  void _on_downloaded(const std::string& path);
  void _on_file(const std::string& path);
  void _on_post_target(const std::string& path);
  bool _beside_downloaded(const std::string& path) const;
  void _on_progress(const nlohmann::json& state);
  void _set_item_fraction(double item_fraction);
  std::optional<std::string> _feed(std::string_view line);

  int _streams = 1;                         // streams that make up the item (video and audio apart: 2)
  int _stream_index = -1;                   // stream being downloaded; -1 before the first
  std::optional<double> _expected_size;     // size of the whole item announced before the download
  std::optional<std::string> _destination;  // last destination announced
  double _finished_bytes = 0;               // total size of the item's complete streams
  double _stream_total = 0;                 // total size of the current stream, as last reported
  bool _skip_stream = false;                // the current download is a subtitle file

  std::string _token;
  std::string _prefix;                           // "@@{token}": the machine-readable lines
  std::vector<std::string> _downloaded;          // paths of the "D" lines, in order
  std::optional<std::string> _claimed_existing;  // "has already been downloaded", until a "D" line agrees
  std::optional<std::string> _pending_target;    // a post-processing path no "D" line vouches for yet
};

}  // namespace pelmora
