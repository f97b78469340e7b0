// How a task's output bytes become lines, and how its command becomes a
// Windows command line: platform-neutral text work, tested everywhere.
#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "platform/process_task.h"
#include "platform/sha1.h"
#include "platform/utf8.h"

namespace pelmora::platform {
namespace {

const std::string R = "\uFFFD";

TEST(ToValidUtf8, ReplacesEachMaximalIllFormedSubpartOnce) {
  struct Case {
    std::string in, out;
  };
  // The same results as Python's bytes.decode("utf-8", "replace").
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"", ""},
      {"\xD0\xBF\xD1\x80\xD0\xB8", "при"},
      {"a\xF0\x9F\x98\x80"
       "b",
       "a\U0001F600b"},
      {"\xE2\x82", R},      // truncated sequence: one replacement
      {"\xF0\x9F\x98", R},  // truncated four-byte sequence
      {"\xF0\x9F"
       "A",
       R + "A"},                                   // cut short by an ASCII byte, which stays
      {"\xED\xA0\x80", R + R + R},                 // a surrogate is not UTF-8
      {"\xF0\x80\x80", R + R + R},                 // overlong
      {"\xC0\xAF", R + R},                         // overlong
      {"\xF4\x90\x80\x80", R + R + R + R},         // above U+10FFFF
      {"\xE2\x82\xAC\xFF\xFE", "\u20AC" + R + R},  // bytes that never occur
      {"\x80\x80", R + R},                         // lone continuation bytes
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      // Past runs of ASCII longer than a machine word, and inside them.
      {"0123456789abcdef\xFF", "0123456789abcdef" + R},
      {"0123456\xE2\x82\xAC"
       "89abcdefgh",
       "0123456\u20AC89abcdefgh"},
      {"0123456\xE2\x82" + std::string("9abcdefghijk"), "0123456" + R + "9abcdefghijk"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << testing::PrintToString(c.in);
  }
}

std::vector<std::string> split(const std::vector<std::string>& chunks) {
  std::vector<std::string> lines;
  LineSplitter splitter([&](const std::string& line) { lines.push_back(line); });
  for (const auto& c : chunks) splitter.feed(c);
  splitter.finish();
  return lines;
}

TEST(LineSplitter, SplitsAtLfAndStripsTrailingCrAndLf) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"abc\r\r\n"}, {"abc"}},
      {{"one\ntwo"}, {"one", "two"}},
      {{"\n\n"}, {"", ""}},
      {{"a\rb\r\n"}, {"a\rb"}},
      {{"\r\n"}, {""}},
      {{"lone cr at the end\r"}, {"lone cr at the end"}},
      {{"par", "tial\nli", "ne\n"}, {"partial", "line"}},
      {{"", ""}, {}},
      // A character split between two reads is decoded whole.
      {{"\xD0", "\xBF\n"}, {"п"}},
      {{"x\xFF\n"}, {"x" + R}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.chunks), c.lines) << testing::PrintToString(c.chunks);
}

TEST(LineSplitter, ByteByByteGivesTheSameLines) {
  const std::string text = "первая\r\nsecond\n\nthird\xE2\x82\xAC without lf";
  std::vector<std::string> chunks;
  for (char c : text) chunks.emplace_back(1, c);
  EXPECT_EQ(split(chunks), split({text}));
  EXPECT_EQ(split({text}), (std::vector<std::string>{"первая", "second", "", "third€ without lf"}));
}

// A line is cut after MAX_LINE_BYTES bytes, at a character boundary and
// marked; the rest of it up to its LF is dropped; the memory it holds stays
// within the limit however long the line is.
TEST(LineSplitter, CutsALineLongerThanTheLimitAndDropsItsRest) {
  const size_t max = MAX_LINE_BYTES;
  const std::string mark(LINE_CUT_MARK);
  struct Case {
    const char* name;
    std::string line;      // without its LF
    std::string expected;  // what is delivered for it
  };
  const Case cases[] = {
      {"exactly the limit", std::string(max, 'a'), std::string(max, 'a')},
      {"the limit and a CR", std::string(max - 1, 'a') + "\r", std::string(max - 1, 'a')},
      {"one byte more", std::string(max + 1, 'a'), std::string(max, 'a') + mark},
      {"far more", std::string(3 * max + 5, 'b'), std::string(max, 'b') + mark},
      {"a character across the cut", std::string(max - 1, 'a') + "п" + "xyz",
       std::string(max - 1, 'a') + mark},
      {"a four-byte character across the cut", std::string(max - 2, 'a') + "😀" + "z",
       std::string(max - 2, 'a') + mark},
      {"a character right at the cut", std::string(max - 2, 'a') + "п" + "z",
       std::string(max - 2, 'a') + "п" + mark},
      {"invalid bytes, which grow when replaced", std::string(max + 7, '\xff'),
       [&] {
         std::string r;
         while (r.size() + R.size() <= max) r += R;
         return r + mark;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In one piece, and in pieces of a pipe buffer's size.
    for (size_t chunk : {c.line.size() + 8, size_t{65536}}) {
      std::vector<std::string> lines;
      LineSplitter splitter([&](const std::string& line) { lines.push_back(line); });
      const std::string stream = "before\n" + c.line + "\nafter";
      for (size_t at = 0; at < stream.size(); at += chunk)
        splitter.feed(std::string_view(stream).substr(at, chunk));
      splitter.finish();
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[0], "before");
      EXPECT_TRUE(lines[1] == c.expected) << "got " << lines[1].size() << " bytes ending "
                                          << testing::PrintToString(lines[1].substr(lines[1].size() - 8));
      EXPECT_TRUE(is_valid_utf8(lines[1]));
      EXPECT_EQ(lines[2], "after");
    }
  }
}

TEST(LineSplitter, ALongLastLineWithoutLfIsCutToo) {
  std::vector<std::string> lines;
  LineSplitter splitter([&](const std::string& line) { lines.push_back(line); });
  const std::string chunk(65536, 'x');
  for (int i = 0; i < 100; ++i) splitter.feed(chunk);  // 6.25 MiB without a line break
  splitter.finish();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string(MAX_LINE_BYTES, 'x') + std::string(LINE_CUT_MARK));
}

TEST(WindowsCommandLine, FollowsTheCRuntimeQuotingRules) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The same results as Python's subprocess.list2cmdline.
  const Case cases[] = {
      {{"yt-dlp.exe", "--version"}, "yt-dlp.exe --version"},
      {{"C:\\Program Files\\x\\"}, "\"C:\\Program Files\\x\\\\\""},
      {{"a\"b"}, "a\\\"b"},
      {{"a\\\"b"}, "a\\\\\\\"b"},
      {{""}, "\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"plain\\"}, "plain\\"},
      {{"x\\\\\""}, "x\\\\\\\\\\\""},
      {{"-P", "home:C:\\Видео\\Мои загрузки"}, "-P \"home:C:\\Видео\\Мои загрузки\""},
      {{"--", "https://example.com/watch?v=1&list=2"}, "-- https://example.com/watch?v=1&list=2"},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_command_line(c.args), c.line);
}

TEST(Sha1, KnownDigests) {
  EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1_hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

}  // namespace
}  // namespace pelmora::platform
