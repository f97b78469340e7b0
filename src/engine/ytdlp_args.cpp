#include "engine/ytdlp_args.h"

#include <algorithm>
#include <charconv>

#include "engine/unicode_text.h"

namespace pelmora {
namespace {

using Args = std::vector<std::string>;

void append(Args& args, std::initializer_list<std::string_view> items) {
  for (std::string_view item : items) args.emplace_back(item);
}

// printf's "%g": six significant digits, no trailing zeros, exponent form for
// very large or small numbers. Independent of the C locale.
std::string general_form(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

Args _audio_args(const Options& opts) {
  Args args = {"-x", "--audio-quality", "0", "--embed-thumbnail"};
  if (opts.quality == "mp3")
    append(args, {"-f", "ba/b", "--audio-format", "mp3"});
  else if (opts.quality == "m4a")
    append(args, {"-f", "ba[ext=m4a]/ba/b", "--audio-format", "m4a"});
  else
    append(args, {"-f", "ba/b"});
  return args;
}

Args _video_args(const Options& opts, const Tools& tools) {
  const bool ffmpeg = tools.ffmpeg.has_value();
  Args sort;
  if (std::find(VIDEO_HEIGHTS.begin(), VIDEO_HEIGHTS.end(), opts.quality) != VIDEO_HEIGHTS.end())
    sort.push_back("res:" + opts.quality);
  else if (opts.prefer_h264)
    sort.push_back("res");
  if (opts.prefer_h264) append(sort, {"fps", "vcodec:h264", "acodec:aac"});

  Args args = {"-f", ffmpeg ? "bv*+ba/b" : "b"};
  if (!sort.empty()) {
    std::string joined;
    for (const std::string& item : sort) joined += (joined.empty() ? "" : ",") + item;
    append(args, {"-S", joined});
  }
  if (ffmpeg) append(args, {"--merge-output-format", opts.container});
  if (opts.subtitles) {
    append(args, {"--write-subs", "--write-auto-subs", "--sub-langs", SUBTITLE_LANGS});
    if (ffmpeg) append(args, {"--convert-subs", "srt"});
  }
  return args;
}

}  // namespace

Args build_args(const std::string& url, const Options& opts, const Tools& tools,
                const std::string& temp_dir) {
  const bool audio = opts.is_audio();
  Args args = {"--ignore-config",
               "--ignore-errors",
               "--no-colors",
               "--newline",
               "--encoding",
               "utf-8",
               "--no-quiet",
               "--no-simulate",
               "--no-mtime",
               "--progress-delta",
               "0.25",
               "--progress-template",
               std::string(PROGRESS_TEMPLATE),
               "--print",
               std::string(VIDEO_TEMPLATE),
               "--print",
               std::string(FILE_TEMPLATE),
               "--retries",
               "10",
               "--fragment-retries",
               "10",
               "--socket-timeout",
               "20",
               "--retry-sleep",
               "http:exp=1:30",
               "--retry-sleep",
               "fragment:exp=1:30",
               "--concurrent-fragments",
               "4",
               "-P",
               "home:" + opts.folder,
               "-P",
               "temp:" + temp_dir,
               "-o",
               std::string(audio ? AUDIO_OUTPUT_TEMPLATE : VIDEO_OUTPUT_TEMPLATE),
               opts.playlist ? "--yes-playlist" : "--no-playlist"};
  if (tools.ffmpeg) append(args, {"--ffmpeg-location", *tools.ffmpeg, "--embed-metadata"});
  if (tools.js_runtime)
    append(args, {"--js-runtimes", tools.js_runtime->name + ":" + tools.js_runtime->path});
  Args format = audio ? _audio_args(opts) : _video_args(opts, tools);
  args.insert(args.end(), format.begin(), format.end());
  if (!opts.cookies_file.empty())
    append(args, {"--cookies", opts.cookies_file});
  else if (!opts.cookies_browser.empty())
    append(args, {"--cookies-from-browser", opts.cookies_browser});
  if (!opts.proxy.empty()) append(args, {"--proxy", strip_space(opts.proxy)});
  if (auto limit = parse_speed_limit(opts.speed_limit_mb))
    append(args, {"--limit-rate", general_form(*limit) + "M"});
  append(args, {"--", url});
  return args;
}

}  // namespace pelmora
