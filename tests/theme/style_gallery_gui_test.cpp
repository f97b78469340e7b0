// The style gallery starts, draws every style and its screenshot shows the
// palette: a run that drew nothing, or drew without the theme, fails here.
// The screenshot is kept in the build tree (tests/style_gallery.png) for
// people to look at.
#include <gtest/gtest.h>

#include "support/display.h"
#include "support/png_histogram.h"
#include "support/support.h"
#include "theme/theme.h"

namespace pelmora {
namespace {

using test::histogram;

TEST(StyleGallery, ShowsEveryStyleInThePalette) {
  const std::string shot = (test::build_dir() / "tests" / "style_gallery.png").string();
  std::filesystem::remove(shot);
  test::PrivateDisplay display;  // no other test's window covers the gallery
  ASSERT_EQ(test::run({(test::build_dir() / "tests" / "style_gallery").string(), "--shot", shot}), 0);
  auto counts = histogram(shot);
  // Anti-aliased edges and text give many colours.
  EXPECT_GT(counts.size(), 500u);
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
