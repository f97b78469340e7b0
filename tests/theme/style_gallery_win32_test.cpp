// The style gallery under Windows (Wine and Xvfb on the build machine):
// it starts, draws every style, and its screenshot, read back through GDI,
// shows the palette. The screenshot is kept in the build tree
// (tests/style_gallery_win32.png) for people to look at.
#include <gtest/gtest.h>

#include "support/png_histogram.h"
#include "support/support.h"
#include "theme/theme.h"

namespace pelmora {
namespace {

using test::histogram;

TEST(StyleGallery, ShowsEveryStyleInThePaletteUnderWindows) {
  const auto shot = test::build_dir() / "tests" / "style_gallery_win32.png";
  std::filesystem::remove(shot);
  ASSERT_EQ(
      test::run({(test::build_dir() / "tests" / "style_gallery.exe").string(), "--shot", shot.string()}), 0);
  auto counts = histogram(shot.string());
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
