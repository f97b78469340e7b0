#include "engine/ytdlp_args.h"

#include <algorithm>
#include <charconv>
#include <random>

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
  // The merge format acts on merges alone: a single file (a direct link, an
  // HLS stream) would keep its own container. A remux into Matroska copies
  // the streams as they are; MP4 is left to what the source gives.
  if (ffmpeg && opts.container == "mkv") append(args, {"--remux-video", "mkv"});
  if (opts.subtitles) {
    append(args, {"--write-subs", "--write-auto-subs", "--sub-langs", SUBTITLE_LANGS});
    if (ffmpeg) append(args, {"--convert-subs", "srt"});
  }
  return args;
}

std::string print_template(std::string_view stage, std::string_view token, char kind,
                           std::string_view fields) {
  return std::string(stage) + ":" + line_prefix(token, kind) + std::string(fields);
}

}  // namespace

std::string new_run_token() {
  static constexpr std::string_view LETTERS =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Fresh entropy from the system for every token: runs started in the same
  // instant draw different ones.
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, LETTERS.size() - 1);
  std::string token;
  for (std::size_t i = 0; i < RUN_TOKEN_LENGTH; ++i) token += LETTERS[pick(device)];
  return token;
}

std::string line_prefix(std::string_view token, char kind) {
  std::string prefix = "@@";
  prefix += token;
  prefix += kind;
  prefix += ' ';
  return prefix;
}

std::string progress_template(std::string_view token) {
  return print_template("download", token, PROGRESS_LINE, PROGRESS_FIELDS);
}
std::string video_template(std::string_view token) {
  return print_template("video", token, VIDEO_LINE, VIDEO_FIELDS);
}
std::string downloaded_template(std::string_view token) {
  return print_template("post_process", token, DOWNLOADED_LINE, FILEPATH_FIELD);
}
std::string file_template(std::string_view token) {
  return print_template("after_move", token, FILE_LINE, FILEPATH_FIELD);
}

std::string metadata_cut_arg(const MetadataCut& cut) {
  std::string arg = "%(" + std::string(cut.fields) + "|)." + std::to_string(cut.chars) + "l:(?s)";
  // Every key but the last reads the value in a look-ahead, so that the last
  // one still finds it whole.
  std::string_view keys = cut.keys;
  for (std::size_t comma; (comma = keys.find(',')) != std::string_view::npos; keys.remove_prefix(comma + 1))
    arg += "(?=(?P<meta_" + std::string(keys.substr(0, comma)) + ">.+))";
  arg += "(?P<meta_" + std::string(keys) + ">.+)";
  return arg;
}

Args build_args(const std::string& url, const Options& opts, const Tools& tools, const std::string& temp_dir,
                std::string_view token, std::string_view home, std::string_view items) {
  const bool audio = opts.is_audio();
  Args args = {"--ignore-config", "--ignore-errors", "--no-colors", "--newline", "--encoding", "utf-8",
               "--no-quiet", "--no-simulate", "--no-mtime", "--progress-delta", "0.25", "--progress-template",
               progress_template(token), "--print", video_template(token), "--print",
               downloaded_template(token), "--print", file_template(token), "--retries", "10",
               "--fragment-retries", "10", "--socket-timeout", "20", "--retry-sleep", "http:exp=1:30",
               "--retry-sleep", "fragment:exp=1:30", "--concurrent-fragments", "4", "-P",
               "home:" + (home.empty() ? opts.folder : std::string(home)), "-P", "temp:" + temp_dir, "-o",
               std::string(audio ? AUDIO_OUTPUT_TEMPLATE : VIDEO_OUTPUT_TEMPLATE),
               // A finished file whose name another download took meanwhile
               // stays in the temporary folder, for the program to save under
               // a free name, instead of replacing the other one.
               "--no-overwrites", "--replace-in-metadata", std::string(NAME_FIELDS),
               std::string(NAME_CONTROLS), " ", "--replace-in-metadata", std::string(NAME_LEADING_FIELDS),
               std::string(NAME_LEADING), "", opts.playlist ? "--yes-playlist" : "--no-playlist"};
  // A link that is only a playlist (a feed, a channel) is a playlist even
  // with "--no-playlist": with the switch off its entries are only listed,
  // which costs one request, and nothing is downloaded.
  if (!opts.playlist) append(args, {"--flat-playlist"});
  if (tools.ffmpeg) {
    append(args, {"--ffmpeg-location", *tools.ffmpeg, "--embed-metadata"});
    for (const MetadataCut& cut : METADATA_CUTS) append(args, {"--parse-metadata", metadata_cut_arg(cut)});
  }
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
  if (!items.empty()) append(args, {"--playlist-items", items});
  append(args, {"--", url});
  return args;
}

}  // namespace pelmora
