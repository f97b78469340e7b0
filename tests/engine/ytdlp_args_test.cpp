/*
 * Pins the argument lists that build_args makes for yt-dlp, without starting any process. Full
 * lists are put together by concat from shared pieces (head, name template, name cleaning,
 * metadata cuts) and compared element by element, so a changed order fails as surely as a changed
 * value. Narrower tests cut out one stretch with video_part or tail. Tests mostly start from
 * defaults() and change just the fields they are about, so a new default in Options can alter many
 * expectations at once.
 */
#include "engine/ytdlp_args.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace pelmora {
namespace {

using Args = std::vector<std::string>;

const std::string kUrl = "https://example.com/watch?v=abc";
const std::string kTemp = "/d/.pelmora-tmp/0123456789ab";
// The same text is written out inside the templates of common_head, so the two must be changed
// together.
const std::string kToken = "Tk0123456789abcd";

// The arguments that every run starts with, up to the output template.
Args common_head(const Options& opts) {
  // Only the download folder varies here. The list ends with a bare "-o", so the name template has
  // to be the very next piece in every expected list.
  return {"--ignore-config",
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
          "download:@@Tk0123456789abcdP %(progress.{status,downloaded_bytes,total_bytes,total_bytes_estimate,"
          "speed,eta,fragment_index,fragment_count})j",
          "--print",
          "video:@@Tk0123456789abcdV %(.{id,title,playlist_title,format_id,height,ext,filesize,"
          "filesize_approx,uploader,duration,thumbnail,protocol,webpage_url,_type,playlist_count,playlist_"
          "index})j",
          "--print",
          "post_process:@@Tk0123456789abcdD %(filepath)j",
          "--print",
          "after_move:@@Tk0123456789abcdF %(filepath)j",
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
          "temp:" + kTemp,
          "-o"};
}

// Without a playlist the first part becomes ".", which keeps the file directly in the download
// folder: title "Song", id "abc" and height 1080 give "./Song [abc] 1080p.mp4". In a playlist,
// entry 7 gets the prefix "007 - ". The limits 80B and 150B count bytes, not characters, so a
// Cyrillic title is cut after about half as many letters. An unknown height adds nothing.
const std::string kVideoName =
    "%(playlist_title&{}|.).80B/%(playlist_index&{:03d} - |)s%(title).150B [%(id)s]%(height& {}p|)s.%(ext)s";
// The video template without the height, which would say nothing about an audio file.
const std::string kAudioName =
    "%(playlist_title&{}|.).80B/%(playlist_index&{:03d} - |)s%(title).150B [%(id)s].%(ext)s";

// After the name template: a name another download took is not replaced,
// and the web text that becomes names is cleaned.
const Args kSafeNames = {"--no-overwrites",
                         "--replace-in-metadata",
                         "title,playlist_title,id",
                         R"([\x00-\x1f\x7f-\x9f\u2028\u2029\u202a-\u202e\u2066-\u2069]+)",
                         " ",
                         "--replace-in-metadata",
                         "title,playlist_title",
                         R"(^[\s.]+)",
                         ""};

// After "--embed-metadata": what goes into the metadata is cut.
const Args kMetadataCuts = {
    "--parse-metadata",
    "%(track,title|).500l:(?s)(?P<meta_title>.+)",
    "--parse-metadata",
    "%(description|).2000l:(?s)(?=(?P<meta_synopsis>.+))(?P<meta_description>.+)",
    "--parse-metadata",
    "%(webpage_url|).2000l:(?s)(?=(?P<meta_comment>.+))(?P<meta_purl>.+)",
    "--parse-metadata",
    "%(artist,artists,creator,creators,uploader,uploader_id|).500l:(?s)(?P<meta_artist>.+)",
    "--parse-metadata",
    "%(composer,composers|).500l:(?s)(?P<meta_composer>.+)",
    "--parse-metadata",
    "%(genre,genres,categories,tags|).500l:(?s)(?P<meta_genre>.+)",
    "--parse-metadata",
    "%(album,series|).500l:(?s)(?P<meta_album>.+)",
    "--parse-metadata",
    "%(album_artist,album_artists|).500l:(?s)(?P<meta_album_artist>.+)",
    "--parse-metadata",
    "%(series|).500l:(?s)(?P<meta_show>.+)",
    "--parse-metadata",
    "%(episode,episode_id|).500l:(?s)(?P<meta_episode_id>.+)",
};

// Each inner brace in a call is one Args, so {kVideoName} adds a single argument and an empty list
// adds none. Order is kept and duplicates stay.
Args concat(std::initializer_list<Args> parts) {
  Args all;
  for (const Args& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The fields left alone keep the initial values of Options. The tests below count on these meaning
// best quality, H.264 preferred, an mp4 container and no playlist.
Options defaults() {
  Options o;
  o.folder = "/srv/users/ivan/Загрузки";
  return o;
}

const Tools kFfmpegAndDeno{.ytdlp = "/opt/bin/yt-dlp",
                           .ffmpeg = "/opt/bin/ffmpeg",
                           .js_runtime = JsRuntime{"deno", "/opt/bin/deno"}};
// With ffmpeg and the runtime unset, the arguments that depend on them must be absent altogether,
// not present with empty values.
const Tools kYtdlpOnly{.ytdlp = "/opt/bin/yt-dlp"};

TEST(BuildArgs, DefaultsWithFfmpegAndDeno) {
  const Options o = defaults();
  // "bv*+ba/b" asks for the best video merged with the best audio and falls back to a single file.
  // The link stands last, right after "--".
  EXPECT_EQ(build_args(kUrl, o, kFfmpegAndDeno, kTemp, kToken),
            concat({common_head(o),
                    {kVideoName},
                    kSafeNames,
                    {"--no-playlist", "--flat-playlist", "--ffmpeg-location", "/opt/bin/ffmpeg",
                     "--embed-metadata"},
                    kMetadataCuts,
                    {"--js-runtimes", "deno:/opt/bin/deno", "-f", "bv*+ba/b", "-S",
                     "res,fps,vcodec:h264,acodec:aac", "--merge-output-format", "mp4", "--", kUrl}}));
}

TEST(BuildArgs, WithoutFfmpegOnlySingleFilesAndTheContainerHasNoEffect) {
  // Separate streams could not be joined without ffmpeg, so the selection is plain "b". The mkv
  // choice leaves no trace: neither a merge nor a remux argument appears, and the metadata
  // arguments are gone too.
  Options o = defaults();
  o.container = "mkv";
  EXPECT_EQ(build_args(kUrl, o, kYtdlpOnly, kTemp, kToken),
            concat({common_head(o),
                    {kVideoName},
                    kSafeNames,
                    {"--no-playlist", "--flat-playlist", "-f", "b", "-S", "res,fps,vcodec:h264,acodec:aac",
                     "--", kUrl}}));
}

// A run whose files the program moves into place itself lets yt-dlp finish
// them in its own folder; everything else stays.
TEST(BuildArgs, AHomeOfItsOwnReplacesOnlyTheDownloadFolder) {
  const Options o = defaults();
  Args expected = build_args(kUrl, o, kFfmpegAndDeno, kTemp, kToken);
  // std::replace deduces one type for the old and the new value, so the literal has to be wrapped
  // in std::string to match the concatenated one.
  std::replace(expected.begin(), expected.end(), "home:" + o.folder, std::string("home:/tmp/t/.out"));
  EXPECT_EQ(build_args(kUrl, o, kFfmpegAndDeno, kTemp, kToken, "/tmp/t/.out"), expected);
  // Guards the replacement itself: had it found nothing to replace, the comparison above would
  // also pass for a build_args that ignores its last argument.
  EXPECT_THAT(expected, testing::Contains("home:/tmp/t/.out"));
}

// A run of some of a playlist's entries names them just before the link.
TEST(BuildArgs, ChosenEntriesComeBeforeTheLink) {
  Options o = defaults();
  o.playlist = true;
  const Args all = build_args(kUrl, o, kFfmpegAndDeno, kTemp, kToken, "/tmp/t/.out");
  Args expected = all;
  // The list ends with "--" and the link, so end() - 2 points at "--" and the new pair lands
  // before it. After "--" yt-dlp would take the pair for links.
  expected.insert(expected.end() - 2, {"--playlist-items", "2,5"});
  EXPECT_EQ(build_args(kUrl, o, kFfmpegAndDeno, kTemp, kToken, "/tmp/t/.out", "2,5"), expected);
  EXPECT_THAT(all, testing::Not(testing::Contains("--playlist-items")));
}

// The format part of a video run: everything between the runtime and "--".
Args video_part(const Options& o, const Tools& tools) {
  // The result includes "-f" and leaves out "--". Both must be present in that order, and nothing
  // before the format may equal "-f". Cookies, proxy or a speed limit, if set in the options,
  // would be part of the result as well.
  Args all = build_args(kUrl, o, tools, kTemp, kToken);
  auto from = std::find(all.begin(), all.end(), "-f");
  auto to = std::find(all.begin(), all.end(), "--");
  return Args(from, to);
}

TEST(BuildArgs, TheMachineReadableLinesCarryTheRunsToken) {
  const std::string token = new_run_token();
  EXPECT_EQ(token.size(), RUN_TOKEN_LENGTH);
  // Two calls must differ, since the token is what tells one run's machine lines from other
  // output.
  EXPECT_NE(token, new_run_token());
  const Args args = build_args(kUrl, defaults(), kYtdlpOnly, kTemp, token);
  for (const std::string& expected :
       {progress_template(token), video_template(token), downloaded_template(token), file_template(token)})
    EXPECT_THAT(args, testing::Contains(expected));
  // The prefix is "@@", the token, the kind letter and one space. Code that reads the output
  // strips exactly this many characters, so the layout is pinned here piece by piece.
  EXPECT_EQ(file_template(token), "after_move:" + line_prefix(token, FILE_LINE) + "%(filepath)j");
  EXPECT_EQ(line_prefix(token, PROGRESS_LINE), "@@" + token + "P ");
}

struct SortCase {
  std::string quality;
  bool prefer_h264;
  Args expected;  // the format part, with ffmpeg
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SortCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const SortCase& c, std::ostream* os) {
  *os << c.quality << (c.prefer_h264 ? " with H.264" : "");
}

class VideoFormat : public testing::TestWithParam<SortCase> {};

TEST_P(VideoFormat, SortListFollowsQualityAndH264Preference) {
  Options o = defaults();
  o.quality = GetParam().quality;
  o.prefer_h264 = GetParam().prefer_h264;
  EXPECT_EQ(video_part(o, kFfmpegAndDeno), GetParam().expected);
}

// A numeric quality turns "res" into a target such as "res:1080", and the H.264 preference adds
// "fps,vcodec:h264,acodec:aac" after it. With neither, as in "best" and false, there is no "-S" at
// all, not an empty one.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoFormat,
    testing::Values(
        SortCase{"best",
                 true,
                 {"-f", "bv*+ba/b", "-S", "res,fps,vcodec:h264,acodec:aac", "--merge-output-format", "mp4"}},
        SortCase{"best", false, {"-f", "bv*+ba/b", "--merge-output-format", "mp4"}},
        SortCase{
            "1080",
            true,
            {"-f", "bv*+ba/b", "-S", "res:1080,fps,vcodec:h264,acodec:aac", "--merge-output-format", "mp4"}},
        SortCase{"720", false, {"-f", "bv*+ba/b", "-S", "res:720", "--merge-output-format", "mp4"}},
        SortCase{"2160", false, {"-f", "bv*+ba/b", "-S", "res:2160", "--merge-output-format", "mp4"}},
        SortCase{
            "360",
            true,
            {"-f", "bv*+ba/b", "-S", "res:360,fps,vcodec:h264,acodec:aac", "--merge-output-format", "mp4"}}),
    [](const testing::TestParamInfo<SortCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and requires them
      // to be unique. The rows give names such as "qbest_h264" and "q720".
      return "q" + info.param.quality + (info.param.prefer_h264 ? "_h264" : "");
    });

// MKV, with ffmpeg: merges go into Matroska, and a single file is remuxed
// into it.
TEST(BuildArgs, SubtitlesAreConvertedOnlyWithFfmpeg) {
  Options o = defaults();
  o.subtitles = true;
  // Together with the default quality this removes "-S", so the expected part holds just the
  // selection, the container and the subtitles.
  o.prefer_h264 = false;
  o.container = "mkv";
  EXPECT_EQ(video_part(o, kFfmpegAndDeno),
            (Args{"-f", "bv*+ba/b", "--merge-output-format", "mkv", "--remux-video", "mkv", "--write-subs",
                  "--write-auto-subs", "--sub-langs", "ru,ru-RU,ru-orig,en,en-US,en-GB,en-orig",
                  "--convert-subs", "srt"}));
  // Without ffmpeg the subtitles are still fetched, in whatever format the site gives; only the
  // conversion to srt and the container arguments drop out.
  EXPECT_EQ(video_part(o, kYtdlpOnly), (Args{"-f", "b", "--write-subs", "--write-auto-subs", "--sub-langs",
                                             "ru,ru-RU,ru-orig,en,en-US,en-GB,en-orig"}));
}

struct AudioCase {
  std::string quality;
  Args format;
};

void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.quality; }

class AudioFormat : public testing::TestWithParam<AudioCase> {};

TEST_P(AudioFormat, UsesTheAudioTemplateAndNoVideoArguments) {
  // Subtitles and mkv are set on purpose as settings that an audio run must ignore: neither may
  // show up in the expected list. The playlist setting does count, and "--yes-playlist" then
  // replaces both "--no-playlist" and "--flat-playlist".
  Options o = defaults();
  o.quality = GetParam().quality;
  o.subtitles = true;
  o.container = "mkv";
  o.playlist = true;
  Tools tools = kFfmpegAndDeno;
  // Shows that the runtime is independent of ffmpeg: its argument disappears while those for
  // ffmpeg stay.
  tools.js_runtime.reset();
  EXPECT_EQ(build_args(kUrl, o, tools, kTemp, kToken),
            concat({common_head(o),
                    {kAudioName},
                    kSafeNames,
                    {"--yes-playlist", "--ffmpeg-location", "/opt/bin/ffmpeg", "--embed-metadata"},
                    kMetadataCuts,
                    {"-x", "--audio-quality", "0", "--embed-thumbnail"},
                    GetParam().format,
                    {"--", kUrl}}));
}

// "m4a" tries an audio stream already in that format before any other, while "audio" names no
// target format and so keeps the codec of the source.
INSTANTIATE_TEST_SUITE_P(Table, AudioFormat,
                         testing::Values(AudioCase{"mp3", {"-f", "ba/b", "--audio-format", "mp3"}},
                                         AudioCase{"m4a",
                                                   {"-f", "ba[ext=m4a]/ba/b", "--audio-format", "m4a"}},
                                         AudioCase{"audio", {"-f", "ba/b"}}),
                         [](const testing::TestParamInfo<AudioCase>& info) { return info.param.quality; });

// The arguments between the format part and "--": cookies, proxy and limit.
Args tail(const Options& o) {
  // Adding 2 steps over "-S" and its value. This works because the default H.264 preference puts
  // "-S" in the list and, without ffmpeg, no container argument follows it. Options that turn the
  // preference off at best quality would break the search, and subtitles would show up in the
  // result.
  Args all = build_args(kUrl, o, kYtdlpOnly, kTemp, kToken);
  auto from = std::find(all.begin(), all.end(), "-S") + 2;
  auto to = std::find(all.begin(), all.end(), "--");
  return Args(from, to);
}

TEST(BuildArgs, CookiesFileWinsOverBrowser) {
  Options o = defaults();
  o.cookies_browser = "firefox";
  EXPECT_EQ(tail(o), (Args{"--cookies-from-browser", "firefox"}));
  // The browser stays set here, so this checks precedence: one cookie source is passed, never
  // both.
  o.cookies_file = "/srv/users/ivan/cookies.txt";
  EXPECT_EQ(tail(o), (Args{"--cookies", "/srv/users/ivan/cookies.txt"}));
}

TEST(BuildArgs, ProxyIsTrimmedAndKeptEvenWhenBlank) {
  Options o = defaults();
  o.proxy = " \tsocks5://127.0.0.1:1080\u3000";
  EXPECT_EQ(tail(o), (Args{"--proxy", "socks5://127.0.0.1:1080"}));
  // The blank value still yields the pair, because yt-dlp takes an empty proxy as a direct
  // connection. Dropping the pair would let proxy settings of the environment apply.
  o.proxy = "   ";
  EXPECT_EQ(tail(o), (Args{"--proxy", ""}));
}

TEST(BuildArgs, SpeedLimitInTheGeneralNumberForm) {
  // A decimal comma is read as a point, and the number is printed with at most six significant
  // digits: 100000 fits unchanged, while 1234567 becomes 1.23457e+06. Text that is no number, an
  // empty text and zero all mean no limit, so no argument is passed.
  const std::pair<std::string, Args> table[] = {
      {"1,5", {"--limit-rate", "1.5M"}},
      {"10", {"--limit-rate", "10M"}},
      {"0.25", {"--limit-rate", "0.25M"}},
      {"1234567", {"--limit-rate", "1.23457e+06M"}},
      {"0.00001", {"--limit-rate", "1e-05M"}},
      {" 2 ", {"--limit-rate", "2M"}},
      {"100000", {"--limit-rate", "100000M"}},
      {"abc", {}},
      {"0", {}},
      {"", {}},
  };
  for (const auto& [text, expected] : table) {
    Options o = defaults();
    o.speed_limit_mb = text;
    EXPECT_EQ(tail(o), expected) << "limit text \"" << text << "\"";
  }
}

TEST(BuildArgs, EverythingAtOnceInTheFixedOrder) {
  Options o = defaults();
  o.cookies_file = "c.txt";
  o.proxy = "http://p:1";
  o.speed_limit_mb = "3";
  // Comparing the whole tail fixes the order of the three pairs, which the tests of single
  // settings cannot show.
  EXPECT_EQ(tail(o), (Args{"--cookies", "c.txt", "--proxy", "http://p:1", "--limit-rate", "3M"}));
}

TEST(BuildArgs, ALinkThatLooksLikeAnOptionComesAfterTheSeparator) {
  Args args = build_args("-o/etc/passwd", defaults(), kYtdlpOnly, kTemp, kToken);
  ASSERT_GE(args.size(), 2u);
  // The link must be the last element with "--" just before it, so yt-dlp reads it as a link
  // although it begins like the output option. The count below makes sure no earlier "--" ends the
  // options too soon.
  EXPECT_THAT(Args(args.end() - 2, args.end()), testing::ElementsAre("--", "-o/etc/passwd"));
  EXPECT_EQ(std::count(args.begin(), args.end(), "--"), 1);
}

TEST(BuildArgs, FolderAndTemporaryFolderArePassedUnchanged) {
  Options o = defaults();
  // Unlike the proxy, a folder is not trimmed: spaces at the ends can belong to a real name, and
  // backslashes are not converted.
  o.folder = "  C:\\Users\\Иван\\Downloads ";
  Args args = build_args(kUrl, o, kYtdlpOnly, "T:\\tmp dir", kToken);
  EXPECT_THAT(args, testing::Contains("home:  C:\\Users\\Иван\\Downloads "));
  EXPECT_THAT(args, testing::Contains("temp:T:\\tmp dir"));
}

TEST(BuildArgs, RuntimeNameAndPathJoinedByOneColon) {
  // The Windows path brings a colon of its own, so the first colon is the one that ends the
  // runtime's name. The matcher checks presence only, not that the two arguments are adjacent.
  Tools tools{.ytdlp = "y", .js_runtime = JsRuntime{"node", "C:\\Tools\\node.exe"}};
  EXPECT_THAT(build_args(kUrl, defaults(), tools, kTemp, kToken),
              testing::IsSupersetOf({"--js-runtimes", "node:C:\\Tools\\node.exe"}));
}

}  // namespace
}  // namespace pelmora
