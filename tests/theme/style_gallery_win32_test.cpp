// The style gallery under Windows (Wine and Xvfb on the build machine):
// it starts, draws every style, and its screenshot, read back through GDI,
// shows the palette. The screenshot is kept in the build tree
// (tests/style_gallery_win32.png) for people to look at.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <map>

#include "support/support.h"
#include "theme/theme.h"

namespace pelmora {
namespace {

std::uint32_t big_endian(const std::string& s, size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// Pixel counts per colour ("#RRGGBB") of a PNG as the theme's encoder writes
// it: 8-bit RGBA, unfiltered rows. Empty when the file is not of that kind.
std::map<std::string, long> histogram(const std::string& png) {
  std::map<std::string, long> counts;
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return counts;
  std::uint32_t width = 0, height = 0;
  std::string idat;
  for (size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = big_endian(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) return counts;
    if (type == "IHDR") {
      width = big_endian(png, at + 8);
      height = big_endian(png, at + 12);
      if (png[at + 16] != 8 || png[at + 17] != 6) return counts;
    } else if (type == "IDAT") {
      idat += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  const size_t row = 1 + 4 * static_cast<size_t>(width);
  std::string pixels(row * height, '\0');
  uLongf size = static_cast<uLongf>(pixels.size());
  if (uncompress(reinterpret_cast<Bytef*>(pixels.data()), &size, reinterpret_cast<const Bytef*>(idat.data()),
                 static_cast<uLong>(idat.size())) != Z_OK ||
      size != pixels.size())
    return counts;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (pixels[y * row] != 0) return {};
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(&pixels[y * row + 1 + 4 * x]);
      char color[8];
      std::snprintf(color, sizeof color, "#%02X%02X%02X", p[0], p[1], p[2]);
      ++counts[color];
    }
  }
  return counts;
}

TEST(StyleGallery, ShowsEveryStyleInThePaletteUnderWindows) {
  const auto shot = test::build_dir() / "tests" / "style_gallery_win32.png";
  std::filesystem::remove(shot);
  ASSERT_EQ(
      test::run({(test::build_dir() / "tests" / "style_gallery.exe").string(), "--shot", shot.string()}), 0);
  auto counts = histogram(test::read_file(shot));
  // Anti-aliased edges and text give many colours (fewer than on Linux: Wine
  // has no icon font, and its fallback draws the glyphs as plain boxes).
  EXPECT_GT(counts.size(), 300u);
  long total = 0;
  for (const auto& [color, n] : counts) total += n;
  EXPECT_GT(total, 600L * 500L);
  // The surfaces, borders and state colours are all on screen.
  for (std::string_view color : {BG, SURFACE, SURFACE_2, SURFACE_3, BORDER, BORDER_STRONG, ACCENT,
                                 ACCENT_HOVER, ACCENT_PRESSED, SUCCESS, DANGER, PROCESS, TEXT_3})
    EXPECT_GT(counts[std::string(color)], 20) << color;
}

}  // namespace
}  // namespace pelmora
