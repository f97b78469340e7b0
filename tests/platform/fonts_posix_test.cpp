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

TEST(Fonts, IconsAreFontAwesomeGlyphs) {
  const std::pair<const char*, char32_t> icons[] = {
      {ICON_PLAY, 0xF04B},   {ICON_PAUSE, 0xF04C},    {ICON_RETRY, 0xF01E},    {ICON_CLOSE, 0xF00D},
      {ICON_FOLDER, 0xF07B}, {ICON_SETTINGS, 0xF013}, {ICON_LOG, 0xF15C},      {ICON_LINK, 0xF0C1},
      {ICON_VIDEO, 0xF03D},  {ICON_MUSIC, 0xF001},    {ICON_DOWNLOAD, 0xF019},
  };
  for (const auto& [glyph, code_point] : icons) EXPECT_EQ(single_code_point(glyph), code_point);
}

}  // namespace
}  // namespace pelmora::platform
