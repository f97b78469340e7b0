// Font families and icon glyphs on systems other than Windows.
#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora::platform {
namespace {

std::vector<std::string> families(FontChain chain) {
  auto f = font_families(chain);
  return {f.begin(), f.end()};
}

// The code point of a UTF-8 text that holds exactly one three-byte character.
char32_t single_code_point(const char* utf8) {
  std::string s(utf8);
  if (s.size() != 3 || (static_cast<unsigned char>(s[0]) & 0xF0) != 0xE0) return 0;
  return ((static_cast<unsigned char>(s[0]) & 0x0F) << 12) |
         ((static_cast<unsigned char>(s[1]) & 0x3F) << 6) | (static_cast<unsigned char>(s[2]) & 0x3F);
}

TEST(Fonts, WindowsFamiliesComeFirstThenTheLinuxOnes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(families(FontChain::text), (V{"Segoe UI", "Tahoma", "DejaVu Sans"}));
  EXPECT_EQ(families(FontChain::strong), (V{"Segoe UI Semibold", "Segoe UI", "Tahoma", "DejaVu Sans"}));
  EXPECT_EQ(families(FontChain::mono), (V{"Cascadia Mono", "Consolas", "Courier New", "DejaVu Sans Mono"}));
  EXPECT_EQ(families(FontChain::icons), (V{"Segoe Fluent Icons", "Segoe MDL2 Assets", "FontAwesome"}));
}

std::vector<char32_t> glyphs() {
  std::vector<char32_t> out;
  for (const char* g : {ICON_PLAY, ICON_PAUSE, ICON_RETRY, ICON_CLOSE, ICON_FOLDER, ICON_SETTINGS, ICON_LOG,
                        ICON_LINK, ICON_VIDEO, ICON_MUSIC, ICON_DOWNLOAD})
    out.push_back(single_code_point(g));
  return out;
}

TEST(Fonts, IconGlyphsFollowTheChosenIconFamily) {
  const std::vector<char32_t> font_awesome = {0xF04B, 0xF04C, 0xF01E, 0xF00D, 0xF07B, 0xF013,
                                              0xF15C, 0xF0C1, 0xF03D, 0xF001, 0xF019};
  const std::vector<char32_t> segoe = {0xE768, 0xE769, 0xE72C, 0xE711, 0xE8B7, 0xE713,
                                       0xE8A5, 0xE71B, 0xE714, 0xE8D6, 0xE896};
  EXPECT_EQ(glyphs(), font_awesome);  // before any theme chose
  // A machine with the Segoe icon fonts installed picks one of them first.
  EXPECT_TRUE(use_icon_family("Segoe MDL2 Assets"));
  EXPECT_EQ(glyphs(), segoe);
  EXPECT_FALSE(use_icon_family("TkDefaultFont"));  // no icon font: unchanged
  EXPECT_EQ(glyphs(), segoe);
  EXPECT_TRUE(use_icon_family("Segoe Fluent Icons"));
  EXPECT_EQ(glyphs(), segoe);
  EXPECT_TRUE(use_icon_family("FontAwesome"));
  EXPECT_EQ(glyphs(), font_awesome);
}

}  // namespace
}  // namespace pelmora::platform
