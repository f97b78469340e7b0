#include "engine/unicode_text.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(StripSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string, std::string> table[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {" a b ", "a b"},
      {"\u00a0\u3000x\u2028\u2029", "x"},
      {"\x1c\x1d\x1e\x1fx\u0085", "x"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero width space is not white space
      {"\u00a0Иван\u00a0", "Иван"},
      {" \xff ", "\xff"},
      {"abc\x80", "abc\x80"},
      {"\xe3\x80", "\xe3\x80"},  // a cut-off ideographic space stays
  };
  for (const auto& [text, stripped] : table) EXPECT_EQ(strip_space(text), stripped) << '"' << text << '"';
}

TEST(Utf8, ValidityAndRepair) {
  const std::pair<std::string, std::string> table[] = {
      {"plain", "plain"},
      {"Иван 😀", "Иван 😀"},
      {"a\xff"
       "b",
       "a\uFFFD"
       "b"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xE2\x82", "\uFFFD\uFFFD"},                      // cut off
  };
  for (const auto& [text, repaired] : table) {
    EXPECT_EQ(is_valid_utf8(text), text == repaired) << text;
    EXPECT_EQ(valid_utf8(text), repaired) << text;
  }
}

}  // namespace
}  // namespace pelmora
