#include "engine/unicode_text.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <set>

#include "engine/links.h"
#include "engine/pattern.h"
#include "engine/settings.h"
#include "platform/utf8.h"

namespace pelmora {
namespace {

// A code point as UTF-8.
std::string utf8(char32_t c) {
  utf8proc_uint8_t buf[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// Every code point of the Basic Multilingual Plane, where all white space
// lies, but the surrogates, which UTF-8 cannot hold; then a sample of the
// other planes.
std::vector<char32_t> code_points() {
  std::vector<char32_t> all;
  for (char32_t c = 0; c <= 0xFFFF; ++c)
    if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
  for (char32_t c = 0x10000; c <= 0x10FFFF; c += 251) all.push_back(c);
  return all;
}

TEST(StripSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string, std::string> table[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {" a b ", "a b"},
      {"\u00a0\u3000x\u2028\u2029", "x"},
      {"\u0085x\u0085", "x"},
      {"\x1c\x1d\x1e\x1fx", "\x1c\x1d\x1e\x1fx"},  // information separators are not white space
      {"\u200bx\u200b", "\u200bx\u200b"},          // zero width space is not white space
      {"\u180ex", "\u180ex"},                      // nor the Mongolian vowel separator
      {"\u00a0Иван\u00a0", "Иван"},
      {" \xff ", "\xff"},
      {"abc\x80", "abc\x80"},
      {"\xe3\x80", "\xe3\x80"},  // a cut-off ideographic space stays
  };
  for (const auto& [text, stripped] : table) EXPECT_EQ(strip_space(text), stripped) << '"' << text << '"';
}

TEST(IsSpace, IsUnicodesWhiteSpaceProperty) {
  // PropList.txt, White_Space.
  const std::set<char32_t> white_space = {
      0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
      0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    ASSERT_EQ(is_space(c), white_space.contains(c)) << std::hex << static_cast<unsigned>(c);
  EXPECT_FALSE(is_space(0x110000));
}

TEST(IsBlank, EmptyOrWhiteSpaceOnly) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\u00a0\u3000\r\n\u0085"));
  EXPECT_FALSE(is_blank(" x "));
  EXPECT_FALSE(is_blank("\x1c"));
  EXPECT_FALSE(is_blank(" \xff "));
}

// Trimming, blank tests and the patterns that end a link or a proxy address
// draw the same line between white space and everything else, for every
// code point.
TEST(WhiteSpace, OneDefinitionEverywhere) {
  const Pattern space_class("^[" + std::string(SPACE_CLASS) + "]\\z");
  for (char32_t c : code_points()) {
    const std::string s = utf8(c);
    const bool space = is_space(c);
    ASSERT_EQ(space_class.matches(s), space) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(strip_space(s).empty(), space) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(is_blank(s), space) << std::hex << static_cast<unsigned>(c);
    // Inside a proxy address a character is allowed exactly when trimming
    // would not take it off the ends.
    ASSERT_EQ(is_valid_proxy("http://a" + s + "b"), !space) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(is_valid_proxy(s + "http://ab" + s), space) << std::hex << static_cast<unsigned>(c);
  }
}

// The same line for links, on a sample of every kind of character (a search
// per code point would take a while).
TEST(WhiteSpace, EndsLinksExactlyWhereItEndsTrimming) {
  for (char32_t c :
       {0x09,   0x0A,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,   0x85,   0xA0, 0x1680, 0x180E,
        0x2000, 0x200A, 0x200B, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF, 0x41, 0x416}) {
    const std::string s = utf8(static_cast<char32_t>(c));
    const std::vector<std::string> links = extract_urls("https://a.example/x" + s + "y");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0] == "https://a.example/x", is_space(static_cast<char32_t>(c)))
        << std::hex << static_cast<unsigned>(c);
  }
}

struct CutCase {
  std::string text;
  std::size_t max_bytes;
  std::string expected;
};

TEST(CutUtf8, KeepsWholeCharactersAndEndsWithTheMark) {
  const std::string ell = "\u2026";  // three bytes
  const CutCase table[] = {
      {"", 0, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, ell},
      {"abcdef", 5, "ab" + ell},
      // "П" and "р" are two bytes each: the cut goes before a character it
      // would split.
      {"Привет", 12, "Привет"},
      {"Привет", 11, "Прив" + ell},
      {"Привет", 10, "При" + ell},
      {"Привет", 9, "При" + ell},
      // Four bytes outside the BMP, three in it.
      {"a\U0001F600b", 6, "a\U0001F600b"},
      {"a\U0001F600b", 5, "a" + ell},
      {"a\U0001F600bcde", 8, "a\U0001F600" + ell},
      {"\u20AC\u20AC\u20AC", 8, "\u20AC" + ell},
      // Too small for the mark: the start alone.
      {"Привет", 2, "П"},
      {"Привет", 1, ""},
      {"abc", 2, "ab"},
  };
  for (const CutCase& c : table) {
    const std::string cut = cut_utf8(c.text, c.max_bytes);
    EXPECT_EQ(cut, c.expected) << c.text << " to " << c.max_bytes;
    EXPECT_LE(cut.size(), c.max_bytes);
  }
  EXPECT_EQ(cut_utf8("abcdef", 5, " [...]"), "abcde");
  EXPECT_EQ(cut_utf8("abcdefgh", 7, "."), "abcdef.");
}

// Every cut of a text of one-, two-, three- and four-byte characters is valid
// UTF-8 within the limit.
TEST(CutUtf8, NeverSplitsACharacterAtAnyLength) {
  const std::string text = "aЖ\u20AC\U0001F600bЖ\u20AC\U0001F600";
  for (std::size_t n = 0; n <= text.size() + 1; ++n) {
    const std::string cut = cut_utf8(text, n);
    EXPECT_LE(cut.size(), n) << n;
    EXPECT_TRUE(platform::is_valid_utf8(cut)) << n;
  }
}

}  // namespace
}  // namespace pelmora
