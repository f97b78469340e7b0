// The widget gallery under Windows (Wine and Xvfb on the build machine): it
// starts, draws every widget and card state, and its main window, read back
// through GDI, shows them. The screenshot is kept in the build tree
// (tests/widget_gallery_win32.png) for people to look at.
#include <gtest/gtest.h>

#include "support/png_histogram.h"
#include "support/support.h"
#include "theme/theme.h"

namespace pelmora {
namespace {

TEST(WidgetGallery, ShowsEveryWidgetAndCardStateUnderWindows) {
  const auto shot = test::build_dir() / "tests" / "widget_gallery_win32.png";
  std::filesystem::remove(shot);
  ASSERT_EQ(
      test::run({(test::build_dir() / "tests" / "widget_gallery.exe").string(), "--shot", shot.string()}), 0);
  auto counts = test::histogram(shot.string());
  // Fewer colours than on Linux: Wine has no icon font.
  EXPECT_GT(counts.size(), 300u);
  for (std::string_view color : {BG, SURFACE, SURFACE_2, SURFACE_3, ACCENT, SUCCESS, DANGER, PROCESS})
    EXPECT_GT(counts[std::string(color)], 20) << color;
}

}  // namespace
}  // namespace pelmora
