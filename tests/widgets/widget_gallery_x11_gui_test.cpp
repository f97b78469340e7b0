// The widget gallery starts, draws every widget with a card in each state, an
// open hint and an open dialog, and its screenshot shows them: a run that drew
// nothing, drew without the theme or without a state's colour fails here. The
// screenshot is kept in the build tree (tests/widget_gallery.png) for people
// to look at.
#include <gtest/gtest.h>

#include "support/display.h"
#include "support/png_histogram.h"
#include "support/support.h"
#include "theme/theme.h"

namespace pelmora {
namespace {

TEST(WidgetGallery, ShowsEveryWidgetAndCardState) {
  const std::string shot = (test::build_dir() / "tests" / "widget_gallery.png").string();
  std::filesystem::remove(shot);
  test::PrivateDisplay display;  // the hint and the dialog are read from the whole screen
  ASSERT_EQ(test::run({(test::build_dir() / "tests" / "widget_gallery").string(), "--shot", shot}), 0);
  auto counts = test::histogram(shot);
  EXPECT_GT(counts.size(), 500u);
  // Surfaces, the selected card's accent, and every bar state's colour.
  for (std::string_view color : {BG, SURFACE, SURFACE_2, SURFACE_3, BORDER_STRONG, ACCENT, SUCCESS, DANGER,
                                 PROCESS, TEXT, TEXT_2, TEXT_3})
    EXPECT_GT(counts[std::string(color)], 20) << color;
}

}  // namespace
}  // namespace pelmora
