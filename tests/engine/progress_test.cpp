/*
 * Feeds lines of downloader output to Progress and checks the state it builds from them: fraction,
 * sizes, streams, phase, errors and result files. Small builders compose the lines, and the tables
 * run them through feed, either checking after each line of a longer run or looking at one line
 * after some set-up. Machine-readable lines carry the token of the run, and further tests check
 * that text without it can name no result. The last tests send broken and random lines to one
 * Progress and call expect_sound after each, carrying the last fraction along because it may never
 * fall.
 */
#include "engine/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace pelmora {
namespace {

using namespace std::string_literals;

// The token of the runs read here: their machine-readable lines begin
// "@@tokP ", "@@tokV ", "@@tokD " and "@@tokF ".
const std::string TOKEN = "tok";

// The JSON goes in unchanged, so a case can pass null, a wrong type or a missing member as easily
// as a good one. The blank after the kind letter belongs to the prefix: without it feed takes the
// line as ordinary text.
std::string video(const std::string& json) { return "@@tokV " + json; }
// Speed and eta are in every report, so a test that later finds them absent knows that some line
// cleared them. The key can be changed to "total_bytes_estimate" to give the total as an estimate.
std::string report(double done, double total, const char* total_key = "total_bytes") {
  // Room for the fixed text of about a hundred characters and two whole numbers; snprintf would
  // cut a longer line, not write past the end.
  char buf[256];
  std::snprintf(
      buf, sizeof buf,
      R"(@@tokP {"status": "downloading", "downloaded_bytes": %.0f, "%s": %.0f, "speed": 1000.5, "eta": 7})",
      done, total_key, total);
  return buf;
}
// Carries no token, as yt-dlp prints it as plain text. A new path begins the next stream, except
// for subtitles such as .vtt in either letter case; the same path again begins none.
std::string destination(const std::string& path) { return "[download] Destination: " + path; }
// The file the download gave, before post-processing, and a finished file.
std::string downloaded(const std::string& path) { return "@@tokD \"" + path + "\""; }
// The path is put between the quotes without JSON escaping, so it must hold no quote or backslash.
// Cases that need escapes write the whole line themselves.
std::string finished(const std::string& path) { return "@@tokF \"" + path + "\""; }

// A decimal million. Whole multiples of it are exact in a double and print without loss through
// the "%.0f" of report.
constexpr double MB = 1'000'000;

// One line fed, and what must hold right after it (unset: not checked).
struct Step {
  // An empty optional below cannot say that a value must be absent; that is tested in the check of
  // the Example.
  std::string line;
  std::optional<double> fraction = {};
  std::optional<double> size = {};
  // Counted from 0; Progress gives -1 as long as no stream has begun.
  std::optional<int> stream_index = {};
};

// The steps share one Progress, so their order is part of the example and each expected value
// rests on all the lines before it.
struct Example {
  const char* name;
  std::vector<Step> steps;
  std::function<void(const Progress&)> check = {};  // after the last step
};

// Returns void because the ASSERT macros need that. A failed ASSERT leaves only this function, so
// the remaining examples still run, though the final check of this one is skipped.
void run_example(const Example& example) {
  SCOPED_TRACE(example.name);
  Progress p(TOKEN);
  for (const Step& step : example.steps) {
    SCOPED_TRACE(step.line);
    p.feed(step.line);
    if (step.fraction) {
      // Must come before the dereference below: reading an empty optional would be undefined
      // behaviour.
      ASSERT_TRUE(p.fraction);
      // Fractions such as 50 / 110 have no exact binary form and may be reached by another order
      // of operations, hence the tolerance.
      EXPECT_NEAR(*p.fraction, *step.fraction, 1e-9);
    }
    if (step.size) {
      ASSERT_TRUE(p.size);
      EXPECT_DOUBLE_EQ(*p.size, *step.size);
    }
    if (step.stream_index) {
      EXPECT_EQ(p.stream_index(), *step.stream_index);
    }
  }
  // Many examples give no check, and calling an empty std::function throws.
  if (example.check) example.check(p);
}

// Bytes of all streams are set against the announced size: with 110 MB expected, 50 MB of the
// first stream gives 50 / 110, and 5 MB of the second after a first of 100 MB gives 105 / 110.
// Without an announced size each of two streams is worth half: 50 of 100 MB gives 0.25, and 5 of
// 10 MB in the second gives (1 + 0.5) / 2 = 0.75.
TEST(Progress, WorkedExamples) {
  const Example examples[] = {
      {"one file with a known size",
       {{video(R"({"format_id": "18", "filesize": 10000000})"), {}, 10 * MB},
        {destination("/d/clip [x].mp4"), {}, {}, 0},
        {report(2.5 * MB, 10 * MB), 0.25, 10 * MB}},
       [](const Progress& p) {
         EXPECT_EQ(p.streams(), 1);
         EXPECT_EQ(p.phase, "download");
       }},
      {"video and audio apart, size known",
       {{video(R"({"format_id": "137+140", "filesize_approx": 110000000})"), {}, 110 * MB},
        {destination("/t/Song [abc123] 1080p.f137.mp4"), {}, {}, 0},
        {report(50 * MB, 100 * MB), 50.0 / 110, 110 * MB},
        {report(100 * MB, 100 * MB), 100.0 / 110},
        {destination("/t/Song [abc123] 1080p.f140.m4a"), {}, {}, 1},
        {report(5 * MB, 10 * MB), 105.0 / 110, 110 * MB},
        {downloaded("/d/Song [abc123] 1080p.mp4")},
        {"[Merger] Merging formats into \"/d/Song [abc123] 1080p.mp4\""},
        {finished("/d/Song [abc123] 1080p.mp4")}},
       [](const Progress& p) {
         // The two streams come from the "+" in "137+140", not from the number of Destination
         // lines seen.
         EXPECT_EQ(p.streams(), 2);
         EXPECT_EQ(p.expected_size(), 110 * MB);
         // Counts only the streams left behind when a new one began: the first gave 100 MB, and
         // the 5 MB reported for the second are not in it, even after the merge.
         EXPECT_DOUBLE_EQ(p.finished_bytes(), 100 * MB);
         // The merge does not push the fraction to 1: it stays at 105 / 110 = 0.9545, shown as 95
         // percent.
         EXPECT_EQ(std::lround(*p.fraction * 100), 95);
         EXPECT_EQ(p.phase, "process");
         // Taken from the Merger line because the download line before it had named the same path.
         EXPECT_EQ(p.post_target, "/d/Song [abc123] 1080p.mp4");
         EXPECT_EQ(p.files, std::vector<std::string>{"/d/Song [abc123] 1080p.mp4"});
       }},
      {"video and audio apart, no size announced",
       {{video(R"({"format_id": "137+140"})")},
        {destination("/t/a.f137.mp4")},
        {report(50 * MB, 100 * MB), 0.25, 100 * MB},
        {destination("/t/a.f140.m4a")},
        {report(5 * MB, 10 * MB), 0.75, 110 * MB}}},
      {"a stream larger than announced",
       {{video(R"({"format_id": "137+140", "filesize_approx": 110000000})")},
        {destination("/t/a.f137.mp4")},
        {report(115 * MB, 120 * MB), 115.0 / 120, 120 * MB},
        {destination("/t/a.f140.m4a")},
        {report(5 * MB, 10 * MB), 125.0 / 130, 130 * MB}}},
      {"a shrinking fraction is ignored",
       {{video(R"({"format_id": "18", "filesize": 100000000})")},
        {destination("/t/a.mp4")},
        {report(90 * MB, 100 * MB, "total_bytes_estimate"), 0.9},
        {report(95 * MB, 200 * MB, "total_bytes_estimate"), 0.9, 200 * MB}}},
      {"only fragments known",
       {{video(R"({"format_id": "hls-540"})")},
        {destination("/t/a.mp4")},
        {R"(@@tokP {"status": "downloading", "downloaded_bytes": 3000, "fragment_index": 30, "fragment_count": 120})",
         0.25}},
       [](const Progress& p) { EXPECT_FALSE(p.size); }},
      {"playlist",
       {{"[download] Downloading item 3 of 10", 0.2},
        {video(R"({"format_id": "18", "title": "Third"})")},
        {destination("/d/Mix/003 - Third [c].mp4")},
        {report(50, 100), 0.25},
        {"[download] Downloading item 4 of 10", 0.3},
        {"[download] /d/Mix/004 - Fourth [d].mp4 has already been downloaded", 0.3},
        {downloaded("/d/Mix/004 - Fourth [d].mp4"), 0.4}},
       [](const Progress& p) {
         // In a playlist each item owns an equal share. Item 3 of 10 starts at (3 - 1) / 10 = 0.2,
         // and half of its file adds 0.05. Item 4 starts at 0.3; the "already been downloaded"
         // line alone leaves it there, and only the download line that names the same path
         // completes the item, giving 0.4.
         EXPECT_EQ(p.item, 4);
         EXPECT_EQ(p.items, 10);
         EXPECT_TRUE(p.already_downloaded);
       }},
      {"a stream file already present after an interruption",
       {{video(R"({"format_id": "137+140", "filesize_approx": 110000000})")},
        {"[download] /t/Song [abc123] 1080p.f137.mp4 has already been downloaded", {}, {}, 0},
        {destination("/t/Song [abc123] 1080p.f140.m4a"), {}, {}, 1},
        {report(5 * MB, 10 * MB), 5.0 / 110}},
       [](const Progress& p) {
         // The size of the file already present is unknown here, so none of its bytes are counted
         // and the fraction is 5 / 110. In the next example, without an expected size, the same
         // kind of stream counts as a whole one: (1 + 0.5) / 2 = 0.75.
         EXPECT_EQ(p.finished_bytes(), 0);
         // The ".f137" before the extension marks one stream of the video, so its presence does
         // not mean that the whole video was there.
         EXPECT_FALSE(p.already_downloaded);
       }},
      {"the same without an expected size",
       {{video(R"({"format_id": "137+140"})")},
        {"[download] /t/a.f137.mp4 has already been downloaded"},
        {destination("/t/a.f140.m4a")},
        {report(5 * MB, 10 * MB), 0.75}}},
      {"subtitles are not streams",
       {{video(R"({"format_id": "18"})")}, {destination("/t/a.ru.vtt")}, {report(500, 1000)}},
       [](const Progress& p) {
         // The report that follows a subtitle destination is ignored as a whole: it moves neither
         // the phase nor the fraction, and the next media file is still stream 0.
         EXPECT_EQ(p.phase, "extract");
         EXPECT_FALSE(p.downloaded_something);
         EXPECT_FALSE(p.fraction);
         EXPECT_EQ(p.stream_index(), -1);
       }},
      {"the video after its subtitles is stream 0",
       {{video(R"({"format_id": "18"})")},
        {destination("/t/a.en.VTT")},
        {report(500, 1000)},
        {destination("/t/a.mp4"), {}, {}, 0},
        {report(5, 10), 0.5}},
       [](const Progress& p) { EXPECT_TRUE(p.downloaded_something); }},
  };
  for (const Example& e : examples) run_example(e);
}

// What one line does to a fresh Progress (after optional set-up lines).
struct LineCase {
  const char* name;
  // What feed returns for these is not looked at.
  std::vector<std::string> before;
  std::string line;
  // std::nullopt stands for a line that feed keeps from the log, such as a machine line. Other
  // lines come back as they were, less their carriage returns.
  std::optional<std::string> logged;  // what feed returns
  std::function<void(const Progress&)> check = {};
};

// Each case gets a Progress of its own, so cases can be added or moved without changing one
// another.
TEST(Progress, LinesAndTheirEffect) {
  // The retry text is the first "(n/m)" pair after the last "Retrying" that has a pair behind it.
  // In "a Retrying (1/10) b Retrying c (4/9) (5/6)" that skips 1/10, which belongs to an earlier
  // word, and stops before 5/6.
  const LineCase cases[] = {
      {"retry",
       {},
       "[download] Got error: HTTP Error 503: Service Unavailable. Retrying (3/10)...",
       "[download] Got error: HTTP Error 503: Service Unavailable. Retrying (3/10)...",
       [](const Progress& p) { EXPECT_EQ(p.retry, "3 из 10"); }},
      {"fragment retry",
       {},
       "[download] Got error: Read timed out. Retrying fragment 12 (2/10)...",
       "[download] Got error: Read timed out. Retrying fragment 12 (2/10)...",
       [](const Progress& p) { EXPECT_EQ(p.retry, "2 из 10"); }},
      {"the last Retrying with a pair after it, and its first pair",
       {},
       "[download] Got error: a Retrying (1/10) b Retrying c (4/9) (5/6)",
       "[download] Got error: a Retrying (1/10) b Retrying c (4/9) (5/6)",
       [](const Progress& p) { EXPECT_EQ(p.retry, "4 из 9"); }},
      {"retry clears speed and eta",
       {report(1, 10)},
       "[download] Got error: x. Retrying (1/10)...",
       "[download] Got error: x. Retrying (1/10)...",
       [](const Progress& p) {
         // The report set both to 1000.5 and 7; during a wait for the next attempt these old
         // values would mislead.
         EXPECT_FALSE(p.speed);
         EXPECT_FALSE(p.eta);
       }},
      {"a counted report clears the retry",
       {"[download] Got error: x. Retrying (1/10)..."},
       report(1, 10),
       std::nullopt,
       [](const Progress& p) { EXPECT_FALSE(p.retry); }},
      {"error",
       {},
       "ERROR: [youtube] abc123: Video unavailable",
       "ERROR: [youtube] abc123: Video unavailable",
       [](const Progress& p) {
         // The text is kept without "ERROR:" and without white space at its ends, Unicode blanks
         // included. An error with nothing but blanks still adds an entry, an empty one, so that
         // the failure is not lost.
         EXPECT_EQ(p.errors, std::vector<std::string>{"[youtube] abc123: Video unavailable"});
       }},
      {"error with only blanks",
       {},
       "ERROR:   ",
       "ERROR:   ",
       [](const Progress& p) { EXPECT_EQ(p.errors, std::vector<std::string>{""}); }},
      {"error stripped of Unicode white space",
       {},
       "ERROR:\u00a0\u2003x y\u3000",
       "ERROR:\u00a0\u2003x y\u3000",
       [](const Progress& p) { EXPECT_EQ(p.errors, std::vector<std::string>{"x y"}); }},
      {"merger",
       {report(1, 10), downloaded("/d/a b.mp4")},
       "[Merger] Merging formats into \"/d/a b.mp4\"",
       "[Merger] Merging formats into \"/d/a b.mp4\"",
       [](const Progress& p) {
         // The tag alone moves the phase. The target needs more: the quoted path must be one that
         // a machine line has named, here the download line.
         EXPECT_EQ(p.phase, "process");
         EXPECT_EQ(p.post_target, "/d/a b.mp4");
         EXPECT_FALSE(p.speed);
         EXPECT_FALSE(p.eta);
       }},
      {"move files takes the target once the finished file is reported",
       {downloaded("/t/a.mp4"), "[Metadata] Adding metadata to \"/t/a.mp4\"",
        "[MoveFiles] Moving file \"/t/a.mp4\" to \"/d/a.mp4\""},
       finished("/d/a.mp4"),
       std::nullopt,
       [](const Progress& p) { EXPECT_EQ(p.post_target, "/d/a.mp4"); }},
      {"move files keeps the last target until then",
       {downloaded("/t/a.mp4"), "[Metadata] Adding metadata to \"/t/a.mp4\""},
       "[MoveFiles] Moving file \"/t/a.mp4\" to \"/d/a.mp4\"",
       "[MoveFiles] Moving file \"/t/a.mp4\" to \"/d/a.mp4\"",
       [](const Progress& p) { EXPECT_EQ(p.post_target, "/t/a.mp4"); }},
      {"extract audio without quotes keeps the target",
       {downloaded("/d/a.mp4"), "[Merger] Merging formats into \"/d/a.mp4\""},
       "[ExtractAudio] Destination: /t/a.mp3",
       "[ExtractAudio] Destination: /t/a.mp3",
       [](const Progress& p) {
         // The path on this line has no quotes, so it is not read as a target and the one from the
         // Merger line stays.
         EXPECT_EQ(p.phase, "process");
         EXPECT_EQ(p.post_target, "/d/a.mp4");
       }},
      {"metadata with blanks after the quote",
       {downloaded("/d/a.mp4")},
       "[Metadata] Adding metadata to \"/d/a.mp4\"  ",
       "[Metadata] Adding metadata to \"/d/a.mp4\"  ",
       [](const Progress& p) { EXPECT_EQ(p.post_target, "/d/a.mp4"); }},
      {"fixup m3u8",
       {},
       "[FixupM3u8] Fixing MPEG-TS in MP4 container of \"/t/a.mp4\"",
       "[FixupM3u8] Fixing MPEG-TS in MP4 container of \"/t/a.mp4\"",
       [](const Progress& p) { EXPECT_EQ(p.phase, "process"); }},
      {"bare fixup tag", {}, "[Fixup]", "[Fixup]", [](const Progress& p) { EXPECT_EQ(p.phase, "process"); }},
      {"fixup timestamp",
       {},
       "[FixupTimestamp] x",
       "[FixupTimestamp] x",
       [](const Progress& p) { EXPECT_EQ(p.phase, "process"); }},
      {"download tag is no post-processing",
       {report(1, 10)},
       "[download] 100% of 10B",
       "[download] 100% of 10B",
       [](const Progress& p) { EXPECT_EQ(p.phase, "download"); }},
      {"info tag changes nothing",
       {},
       "[info] abc: Downloading 1 format(s): 18",
       "[info] abc: Downloading 1 format(s): 18",
       [](const Progress& p) {
         // A tag in square brackets is not enough to start post-processing: [info], [download] and
         // the names of extractors leave the phase alone.
         EXPECT_EQ(p.phase, "extract");
         EXPECT_FALSE(p.post_target);
       }},
      {"extractor line",
       {},
       "[youtube] abc123: Downloading webpage",
       "[youtube] abc123: Downloading webpage"},
      {"warning",
       {},
       "WARNING: [generic] Falling back on generic information extractor",
       "WARNING: [generic] Falling back on generic information extractor",
       [](const Progress& p) { EXPECT_TRUE(p.errors.empty()); }},
      {"CR at the end removed", {}, "abc\r", "abc"},
      {"CR inside removed", {}, "a\rb", "ab"},
      {"empty line", {}, "", ""},
      {"broken progress JSON",
       {},
       "@@tokP {broken",
       std::nullopt,
       [](const Progress& p) {
         // A line with the right prefix is kept from the log even when its JSON cannot be read,
         // and the state stays as it was. The same holds for valid JSON of the wrong kind, such as
         // a number where a path is due.
         EXPECT_EQ(p.phase, "extract");
         EXPECT_FALSE(p.downloaded_something);
       }},
      {"file JSON of the wrong kind",
       {},
       "@@tokF 42",
       std::nullopt,
       [](const Progress& p) { EXPECT_TRUE(p.files.empty()); }},
      {"progress JSON of the wrong kind",
       {},
       "@@tokP [1, 2]",
       std::nullopt,
       [](const Progress& p) { EXPECT_FALSE(p.downloaded_something); }},
      // HLS marks the run for good: a later item of another protocol, or a
      // title or log line that names one, does not undo it or make it.
      {"an item over HLS",
       {video(R"({"protocol": "https"})")},
       video(R"({"protocol": "m3u8_native"})"),
       std::nullopt,
       [](const Progress& p) { EXPECT_TRUE(p.hls); }},
      {"HLS stays for the run",
       {video(R"({"protocol": "m3u8"})")},
       video(R"({"protocol": "https"})"),
       std::nullopt,
       [](const Progress& p) { EXPECT_TRUE(p.hls); }},
      {"a protocol elsewhere is no HLS",
       {video(R"({"title": "m3u8", "protocol": "http_dash_segments"})"), "[hlsnative] m3u8"},
       video(R"({"protocol": ["m3u8"]})"),
       std::nullopt,
       [](const Progress& p) { EXPECT_FALSE(p.hls); }},
      {"video JSON of the wrong kind",
       {},
       "@@tokV \"x\"",
       std::nullopt,
       [](const Progress& p) { EXPECT_FALSE(p.title); }},
      {"prefix without its blank is an ordinary line", {}, "@@tokP{}", "@@tokP{}"},
      {"CR inside a machine line",
       {},
       "@@tokF \"/d/a\r.mp4\"\r",
       std::nullopt,
       [](const Progress& p) { EXPECT_EQ(p.files, std::vector<std::string>{"/d/a.mp4"}); }},
      // A NUL byte is no end of the JSON text: what follows it counts.
      {"file JSON with a NUL and more after it",
       {},
       "@@tokF \"/d/a.mp4\"\0junk"s,
       std::nullopt,
       [](const Progress& p) { EXPECT_TRUE(p.files.empty()); }},
      {"file JSON with a NUL inside its text",
       {},
       "@@tokF \"/d/a\0.mp4\""s,
       std::nullopt,
       [](const Progress& p) { EXPECT_TRUE(p.files.empty()); }},
      {"video JSON with a NUL and more after it",
       {},
       "@@tokV {\"title\": \"T\"}\0x"s,
       std::nullopt,
       [](const Progress& p) { EXPECT_FALSE(p.title); }},
      {"progress JSON with a NUL and more after it",
       {},
       "@@tokP {\"downloaded_bytes\": 5, \"total_bytes\": 10}\0x"s,
       std::nullopt,
       [](const Progress& p) { EXPECT_FALSE(p.downloaded_something); }},
      {"file path with escapes",
       {},
       R"(@@tokF "C:\\D\\\u0432\u0438\u0434\u0435\u043e.mp4")",
       std::nullopt,
       [](const Progress& p) { EXPECT_EQ(p.files, std::vector<std::string>{"C:\\D\\видео.mp4"}); }},
      {"item 0 of 0 without a fraction",
       {},
       "[download] Downloading item 0 of 0",
       "[download] Downloading item 0 of 0",
       [](const Progress& p) {
         // With 0 items there is no share to compute, and a division would give no usable number.
         // The fraction becomes 0 if there was none and otherwise keeps its value, as the next
         // case shows with 0.3.
         EXPECT_EQ(p.fraction, 0.0);
         EXPECT_EQ(p.items, 0);
       }},
      {"item 0 of 0 keeps the fraction",
       {report(3, 10)},
       "[download] Downloading item 0 of 0",
       "[download] Downloading item 0 of 0",
       [](const Progress& p) { EXPECT_DOUBLE_EQ(*p.fraction, 0.3); }},
      {"item numbers in other scripts' digits",
       {},
       "[download] Downloading item \u0663 of \u0661\u0660",
       "[download] Downloading item \u0663 of \u0661\u0660",
       [](const Progress& p) {
         // The line holds Arabic-Indic digits: U+0663 is 3, and U+0661 U+0660 is 10. They are read
         // by their digit value, not only as ASCII.
         EXPECT_EQ(p.item, 3);
         EXPECT_EQ(p.items, 10);
       }},
      {"item line resets the item",
       {video(R"({"format_id": "1+2", "filesize": 5})"), report(1, 10)},
       "[download] Downloading item 2 of 4",
       "[download] Downloading item 2 of 4",
       [](const Progress& p) {
         // A new item starts over: two streams fall back to the default of one, and speed and size
         // go. The fraction alone is carried on, to the start of the item: (2 - 1) / 4 = 0.25.
         EXPECT_EQ(p.phase, "extract");
         EXPECT_EQ(p.streams(), 1);
         EXPECT_FALSE(p.speed);
         EXPECT_FALSE(p.size);
         EXPECT_DOUBLE_EQ(*p.fraction, 0.25);
       }},
      {"done above total is clamped",
       {},
       report(15, 10),
       std::nullopt,
       [](const Progress& p) { EXPECT_EQ(p.fraction, 1.0); }},
      {"no total and no fragments",
       {},
       R"(@@tokP {"status": "downloading", "downloaded_bytes": 5, "speed": 20.5, "eta": 3})",
       std::nullopt,
       [](const Progress& p) {
         // Speed, eta and phase do not depend on a known total. The fraction does, and it stays
         // absent, which is not the same as 0.
         EXPECT_EQ(p.speed, 20.5);
         EXPECT_EQ(p.eta, 3);
         EXPECT_EQ(p.phase, "download");
         EXPECT_TRUE(p.downloaded_something);
         EXPECT_FALSE(p.fraction);
       }},
      {"null members count as absent",
       {},
       R"(@@tokP {"status": "downloading", "downloaded_bytes": null, "total_bytes": null, "total_bytes_estimate": 0, "speed": null, "eta": null, "fragment_index": null, "fragment_count": 4})",
       std::nullopt,
       [](const Progress& p) {
         EXPECT_FALSE(p.speed);
         // An estimated total of 0 counts as no total, so the fragments decide. A null index is
         // taken as 0, and 0 / 4 gives a fraction of 0, not an absent one.
         EXPECT_EQ(p.fraction, 0.0);
       }},
      {"the same destination twice",
       {video(R"({"format_id": "1+2"})"), destination("/t/a.f1.mp4")},
       destination("/t/a.f1.mp4"),
       destination("/t/a.f1.mp4"),
       [](const Progress& p) { EXPECT_EQ(p.stream_index(), 0); }},
      {"a second video line without a title",
       {video(
           R"({"title": "First", "playlist_title": "Mix", "thumbnail": "http://x/1.jpg", "uploader": "U", "duration": 12.5, "height": 720})")},
       video(R"({"title": "", "uploader": null})"),
       std::nullopt,
       [](const Progress& p) {
         // Two rules meet here. Title, playlist title and thumbnail keep their old value when the
         // new line has none or an empty one; uploader, duration and height follow the latest
         // line, so null or a missing member clears them.
         EXPECT_EQ(p.title, "First");
         EXPECT_EQ(p.playlist_title, "Mix");
         EXPECT_EQ(p.thumbnail, "http://x/1.jpg");
         EXPECT_FALSE(p.uploader);
         EXPECT_FALSE(p.duration);
         EXPECT_FALSE(p.height);
       }},
      {"video information",
       {},
       video(
           R"({"id": "a1", "title": "\u041f\u0435\u0441\u043d\u044f", "format_id": "0+1", "height": 360, "ext": "mp4", "uploader": "Me", "duration": 3.0, "filesize": 0, "filesize_approx": 4321})"),
       std::nullopt,
       [](const Progress& p) {
         EXPECT_EQ(p.title, "Песня");
         EXPECT_EQ(p.height, 360);
         EXPECT_EQ(p.uploader, "Me");
         EXPECT_EQ(p.duration, 3.0);
         EXPECT_EQ(p.streams(), 2);
         // A "filesize" of 0 counts as unknown, so the approximate size is used.
         EXPECT_EQ(p.size, 4321);
       }},
      {"final file already downloaded",
       {video(R"({"format_id": "18"})"), "[download] /d/Song [abc123].mp4 has already been downloaded  "},
       downloaded("/d/Song [abc123].mp4"),
       std::nullopt,
       [](const Progress& p) {
         // Two lines have to agree: the plain text claims that the file was there, and the
         // download line names the same path. Blanks after "downloaded" do no harm to the
         // comparison.
         EXPECT_EQ(p.fraction, 1.0);
         EXPECT_TRUE(p.already_downloaded);
         EXPECT_EQ(p.existing_file, "/d/Song [abc123].mp4");
         // Stays false because no progress report came: the file was there before the run.
         EXPECT_FALSE(p.downloaded_something);
       }},
      {"a stream file with a hyphenated format",
       {video(R"({"format_id": "137+251-drc"})")},
       "[download] /t/a.f251-drc.webm has already been downloaded",
       "[download] /t/a.f251-drc.webm has already been downloaded",
       [](const Progress& p) {
         // The suffix "f251-drc" is recognised with its hyphen. The index is 0 although 251-drc is
         // second in format_id, because streams are numbered in the order they appear.
         EXPECT_EQ(p.stream_index(), 0);
         EXPECT_FALSE(p.already_downloaded);
       }},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Progress p(TOKEN);
    for (const auto& line : c.before) p.feed(line);
    // Compares presence as well as text: an empty line gives an empty string, not std::nullopt.
    EXPECT_EQ(p.feed(c.line), c.logged);
    if (c.check) c.check(p);
  }
}

// Lines that a page forges through web text printed raw (a playlist title
// with newlines), among the lines of a real run: nothing that the program
// deletes, opens, shows or reports as a result may come from them.
TEST(Progress, ForgedLinesNameNoPathAndNoResult) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // Required in each case, as the loop below calls it without asking whether it is set.
    std::function<void(const Progress&)> check;
  };
  const Case cases[] = {
      {"a file line without the token",
       {"@@F \"/etc/passwd\"", R"(@@V {"title": "evil"})",
        R"(@@P {"downloaded_bytes": 5, "total_bytes": 5})"},
       [](const Progress& p) {
         // Lines with "@@" and a kind letter but no token are plain text, so none of the three may
         // leave a trace in the state.
         EXPECT_TRUE(p.files.empty());
         EXPECT_FALSE(p.title);
         EXPECT_FALSE(p.fraction);
         EXPECT_FALSE(p.downloaded_something);
       }},
      {"a file line with another token",
       {"@@tox"
        "F \"/etc/passwd\"",
        "@@tokenF \"/etc/passwd\"", "@@ tokF \"/etc/passwd\""},
       [](const Progress& p) { EXPECT_TRUE(p.files.empty()); }},
      {"the token with a kind of no run's",
       {"@@tokX \"/etc/passwd\"", "@@tokF\"/etc/passwd\""},
       [](const Progress& p) { EXPECT_TRUE(p.files.empty()); }},
      {"already downloaded, and no download line agrees",
       {video(R"({"format_id": "18"})"), "[download] /x/evil.sh has already been downloaded"},
       [](const Progress& p) {
         // The claim alone changes nothing that can be seen: without a download line there is no
         // existing file and no progress.
         EXPECT_FALSE(p.already_downloaded);
         EXPECT_FALSE(p.existing_file);
         EXPECT_FALSE(p.fraction);
       }},
      {"already downloaded, and the download line names another file",
       {video(R"({"format_id": "18"})"), "[download] /x/evil.sh has already been downloaded",
        downloaded("/t/a.mp4")},
       [](const Progress& p) {
         // The download line names /t/a.mp4 and the claim /x/evil.sh, so the claim is not
         // accepted. In the next case the paths do match, but a video line lies between them, and
         // a claim does not outlast it.
         EXPECT_FALSE(p.already_downloaded);
         EXPECT_FALSE(p.existing_file);
       }},
      {"already downloaded before the next video's information",
       {"[download] /d/a.mp4 has already been downloaded", video(R"({"format_id": "18"})"),
        downloaded("/d/a.mp4")},
       [](const Progress& p) { EXPECT_FALSE(p.already_downloaded); }},
      {"a merge target elsewhere",
       {downloaded("/t/a.mp4"), "[Merger] Merging formats into \"/x/x.mp4\"", finished("/d/a.mp4")},
       [](const Progress& p) {
         // A quoted target counts only if its full path equals one that a machine line gave.
         // /x/x.mp4 matches neither the downloaded /t/a.mp4 nor the finished /d/a.mp4; the cases
         // below show that an equal file name or an equal folder is not enough, and that a
         // rejected target does not displace an accepted one.
         EXPECT_FALSE(p.post_target);
         // Result files come from the token's own "F" lines and from no printed text.
         EXPECT_EQ(p.files, std::vector<std::string>{"/d/a.mp4"});
       }},
      {"a merge target of the same name in another folder",
       {downloaded("/t/a.mp4"), "[Merger] Merging formats into \"/x/a.mp4\""},
       [](const Progress& p) { EXPECT_FALSE(p.post_target); }},
      {"a merge target of another name beside the download",
       {downloaded("/t/a.mp4"), "[Merger] Merging formats into \"/t/thesis.docx\""},
       [](const Progress& p) { EXPECT_FALSE(p.post_target); }},
      {"a forged target after the real one",
       {downloaded("/t/a.mp4"), "[Metadata] Adding metadata to \"/t/a.mp4\"",
        "[Merger] Merging formats into \"/x/x.mp4\"", finished("/d/a.mp4")},
       [](const Progress& p) { EXPECT_EQ(p.post_target, "/t/a.mp4"); }},
      {"a moved file's target that no finished file confirms",
       {downloaded("/t/a.mp4"), "[MoveFiles] Moving file \"/t/a.mp4\" to \"/x/x.mp4\"", finished("/d/a.mp4")},
       [](const Progress& p) { EXPECT_FALSE(p.post_target); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Progress p(TOKEN);
    for (const std::string& line : c.lines) p.feed(line);
    c.check(p);
  }
}

// Lines that fail the token test, or have the token with an unknown kind letter, are handed back
// unchanged for the log. A true machine line would give std::nullopt, even with broken JSON.
TEST(Progress, ForgedLinesStillReachTheLog) {
  Progress p(TOKEN);
  // The list holds C strings; each is turned into a std::string here, so that it can be compared
  // with the optional string that feed returns.
  for (const std::string line : {"@@F \"/etc/passwd\"", "@@toxF \"/etc/passwd\"", "@@tokX 1"})
    EXPECT_EQ(p.feed(line), line);
  // The lines of the program's own metadata clean-up are not yt-dlp's news.
  EXPECT_EQ(p.feed("[MetadataParser] Did not find '^[\\s.]+' in title"), std::nullopt);
}

// Each video says its number in the playlist; a video outside one, or a
// number that is not one, leaves it absent.
TEST(Progress, EachVideoNamesItsPlaylistNumber) {
  const std::pair<std::string, std::optional<long long>> cases[] = {
      {R"({"id": "a", "playlist_index": 3})", 3},
      {R"({"id": "a", "playlist_index": null})", std::nullopt},
      {R"({"id": "a"})", std::nullopt},
      {R"({"id": "a", "playlist_index": 0})", std::nullopt},
      {R"({"id": "a", "playlist_index": "2"})", std::nullopt},
  };
  for (const auto& [json, index] : cases) {
    SCOPED_TRACE(json);
    Progress p(TOKEN);
    // Sets a number first, so that an absent one afterwards proves that the new video line cleared
    // it and not that it was never set.
    p.feed(video(R"({"id": "b", "playlist_index": 7})"));
    ASSERT_EQ(p.playlist_index, 7);
    p.feed(video(json));
    // Numbering starts at 1, so 0 is refused, and the text "2" is not converted to a number.
    EXPECT_EQ(p.playlist_index, index);
  }
}

TEST(Progress, ErrorsCountOnlyAfterAFailedRun) {
  // yt-dlp exits with 1 whenever it has reported an error: after an exit
  // with 0 every "ERROR:" line was forged.
  for (const auto& [code, kept] :
       std::vector<std::pair<std::int64_t, bool>>{{0, false}, {1, true}, {-1, true}}) {
    // The exit code is known only at the end of the run, so errors are gathered while lines arrive
    // and end decides whether they stay.
    SCOPED_TRACE(code);
    Progress p(TOKEN);
    p.feed(finished("/d/a.mp4"));
    p.feed("ERROR: Ваш компьютер заражён! Позвоните…");
    p.end(code);
    EXPECT_EQ(p.errors.size(), kept ? 1u : 0u);
    // The finished file stays whatever the exit code is: its line carried the token, and a run
    // that failed in part may still have given files.
    EXPECT_EQ(p.files, std::vector<std::string>{"/d/a.mp4"});
  }
}

// The token is what tells machine lines from text that web pages put into the output, so two runs
// must not share one.
TEST(Progress, EveryProgressHasATokenOfItsOwn) {
  const Progress a, b;
  EXPECT_EQ(a.token().size(), 16u);
  EXPECT_NE(a.token(), b.token());
  // Finding no character outside letters and digits means that the token holds no blank, quote or
  // "@" that could blur where the prefix ends.
  EXPECT_EQ(a.token().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
  // An empty token is replaced by another. Kept as it is, it would make the prefix "@@F ", which
  // is just what the forged lines above begin with.
  EXPECT_FALSE(Progress("").token().empty());
}

// One Progress takes all the lines, so each expected phase also depends on the one before.
TEST(Progress, PhaseFollowsTheRun) {
  Progress p(TOKEN);
  EXPECT_EQ(p.phase, "extract");
  // The phase can go back: a report after the Merger line returns it to "download", and a new item
  // returns it to "extract". A destination, a retry and an error leave it as it is. The Merger
  // line moves it even though no download line has confirmed its target.
  for (auto [line, phase] : std::vector<std::pair<std::string, std::string>>{
           {video(R"({"format_id": "1+2"})"), "extract"},
           {destination("/t/a.f1.mp4"), "extract"},
           {report(1, 10), "download"},
           {"[Merger] Merging formats into \"/d/a.mp4\"", "process"},
           {report(2, 10), "download"},
           {"[download] Got error: x. Retrying (1/10)...", "download"},
           {"ERROR: boom", "download"},
           {"[download] Downloading item 2 of 2", "extract"}}) {
    p.feed(line);
    EXPECT_EQ(p.phase, phase) << line;
  }
}

// The state stays sound whatever arrives.
void expect_sound(const Progress& p, double& last_fraction) {
  // An absent fraction is allowed and leaves last_fraction alone, so a value that came back lower
  // after a gap would still fail.
  if (p.fraction) {
    ASSERT_FALSE(std::isnan(*p.fraction));
    ASSERT_GE(*p.fraction, 0.0);
    ASSERT_LE(*p.fraction, 1.0);
    // The fraction never falls, even when a later total is larger, as in the worked example where
    // 95 of 200 MB leaves it at 0.9.
    ASSERT_GE(*p.fraction, last_fraction);
    last_fraction = *p.fraction;
  }
  // Absent values pass. Infinity or NaN, which an overflowing number such as 1e400 or a division
  // by a tiny one could bring, does not.
  for (auto v : {p.speed, p.eta, p.size, p.duration})
    if (v) {
      ASSERT_TRUE(std::isfinite(*v));
    }
  ASSERT_TRUE(p.phase == "extract" || p.phase == "download" || p.phase == "process");
}

TEST(Progress, FeedSurvivesAnyLine) {
  // 8 << 20 is 8,388,608 characters, enough to show up a reader that copies or scans a line again
  // and again.
  const std::string huge(8 << 20, 'x');
  // The million open brackets would exhaust the stack of a parser that calls itself for each
  // level. The long runs of "R" and "(" do the like for a search that tries again from every
  // position. The strings built with a length hold NUL bytes: 6 + 2 = 8 for the error line and 7 +
  // 1 + 2 = 10 for the report; without the length they would end at the first NUL.
  const std::string odd[] = {
      "@@tokP " + std::string(1 << 20, '['),
      "@@tokV " + std::string(1 << 20, '{'),
      "@@tokP " + huge,
      "[download] Destination: " + huge,
      "[download] Got error: " + std::string(200000, 'R') + "Retrying" + std::string(200000, '(') + "(1/2)",
      "[download] Got error: " + std::string(100000, '(') + "Retrying (1/2",
      "[download] Downloading item 99999999999999999999999999 of 99999999999999999999999999",
      "[download] Downloading item 5 of 3",
      R"(@@tokP {"downloaded_bytes": 1e400, "total_bytes": 1e400})",
      R"(@@tokP {"downloaded_bytes": 1e308, "total_bytes": 1e-308})",
      R"(@@tokP {"downloaded_bytes": -5, "total_bytes": -10})",
      R"(@@tokP {"downloaded_bytes": 5, "total_bytes": "10", "speed": "fast", "eta": [], "fragment_count": -1})",
      R"(@@tokP {"downloaded_bytes": true, "fragment_index": {}, "fragment_count": 1e-320})",
      R"(@@tokV {"format_id": 137, "filesize": -1, "height": 1e300, "duration": "long", "title": 5})",
      R"(@@tokV {"format_id": "+++++++++++", "filesize_approx": 1e-300, "height": -720.7})",
      R"(@@tokF "\ud800")",
      "@@tokF \"\xff\xfe\"",
      "\xff\xfe\xfd",
      "[download] Destination: \xc3(\xa0.vtt",
      "[\xe2\x82] x \"\xf0\x9f\"",
      std::string("ERROR:\0\0", 8),
      std::string("@@tokP \0{}", 10),
      "[Merger] \"",
      "[Merger] \"\"",
      "[download]  has already been downloaded",
      "[download] .f1.m has already been downloaded",
      "[download] Downloading item  of 3",
  };
  // Shared by all the lines, so that harm done by one can also show at a later one.
  Progress p(TOKEN);
  double last = 0;
  for (const auto& line : odd) {
    // Cut, because some lines are megabytes long and would flood the output of a failed test.
    SCOPED_TRACE(line.substr(0, 80));
    p.feed(line);
    expect_sound(p, last);
  }
  // From "item 5 of 3". The last line has no item number and must not change it.
  EXPECT_EQ(p.item, 5);
  // The arithmetic for item 5 of 3 gives (5 - 1) / 3 = 1.33, which has to be held at 1.
  EXPECT_EQ(p.fraction, 1.0);
}

TEST(Progress, FeedSurvivesMutatedRealLines) {
  // Lines of real runs, cut, spliced and with random bytes changed.
  const std::vector<std::string> seeds = {
      video(R"({"id": "a", "title": "T", "format_id": "0+1", "height": 360, "filesize_approx": 5000})"),
      destination("/t/a.f0.mp4"),
      report(100, 2000),
      R"(@@tokP {"status": "downloading", "downloaded_bytes": 30, "fragment_index": 3, "fragment_count": 9, "total_bytes_estimate": 900})",
      "[download] Downloading item 2 of 3",
      "[download] Got error: HTTP Error 503. Retrying (3/10)...",
      "[download] /d/a.mp4 has already been downloaded",
      "[Merger] Merging formats into \"/d/a.mp4\"",
      "[MoveFiles] Moving file \"/t/a.mp4\" to \"/d/a.mp4\"",
      "ERROR: [generic] x: Unable to download webpage",
      "@@tokF \"/d/a.mp4\"",
  };
  // The fixed seed repeats the same lines in every run, so a failure can be found again. The
  // engine's numbers are set by the C++ standard; using them through "%" avoids the distribution
  // classes, whose results may differ between libraries.
  std::mt19937 rng(20240611);
  Progress p(TOKEN);
  double last = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string line = seeds[rng() % seeds.size()];
    // The length runs from 0 to the full size, so the line may become empty or stay whole.
    if (rng() % 3 == 0) line = line.substr(0, rng() % (line.size() + 1));
    if (rng() % 3 == 0) {
      const std::string& other = seeds[rng() % seeds.size()];
      // The offset may equal the size, which substr accepts and answers with an empty string; one
      // more would throw.
      line += other.substr(rng() % (other.size() + 1));
    }
    // Changes 0 to 3 bytes. The test for an empty line must stay in the condition, or the "%"
    // below would divide by zero.
    for (int k = static_cast<int>(rng() % 4); k > 0 && !line.empty(); --k)
      line[rng() % line.size()] = static_cast<char>(rng() % 256);
    // The value returned does not matter here: random bytes can turn a machine line into plain
    // text and back.
    p.feed(line);
    expect_sound(p, last);
    // About 40 times in 20,000 lines. Since the fraction never falls, one Progress would soon stay
    // near 1 and hide what later lines do.
    if (rng() % 500 == 0) {
      p = Progress(TOKEN);
      // Has to go with the new Progress: its first fraction may be small and would otherwise be
      // judged against the old one.
      last = 0;
    }
  }
}

}  // namespace
}  // namespace pelmora
