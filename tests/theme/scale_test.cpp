// Pixel scaling and colour conversion of the theme.
#include <gtest/gtest.h>

#include <limits>

#include "theme/theme.h"

namespace pelmora {
namespace {

// The scale stands first here but is the second argument of Theme::px.
struct PxCase {
  double scale;
  double value;
  int expected;
};

TEST(ThemePx, HalvesGoToTheEvenNeighbour) {
  // The trailing comments give value times scale. 17.5 and 22.5 tell the rounding rules apart: the
  // even neighbours are 18 and 22, while rounding halves up would give 18 and 23. Products such as
  // 3.75 go to the nearest integer.
  const PxCase cases[] = {
      {1.25, 14, 18},  // 17.5
      {1.25, 18, 22},  // 22.5
      {1.25, 10, 12},  // 12.5
      {1.25, 6, 8},    // 7.5
      {1.25, 3, 4},    // 3.75
      {1.25, 2.2, 3},  // 2.75
      {1.5, 9, 14},    // 13.5
      {1.5, 3, 4},     // 4.5
      {1.5, 1, 2},     // 1.5
      {0.75, 1, 1},    // 0.75
      {0.75, 2, 2},    // 1.5
      {0.75, 6, 4},    // 4.5
      {1.0, 12, 12},  {1.0, 2.2, 2}, {1.0, 2.5, 2}, {1.0, 3.5, 4}, {2.0, 26, 52},
  };
  for (const PxCase& c : cases)
    EXPECT_EQ(Theme::px(c.value, c.scale), c.expected) << "px(" << c.value << ") at scale " << c.scale;
}

TEST(ThemePx, NeverBelowOnePixel) {
  // Even at the largest scale 0.2 becomes 0.4, which would round to 0 without the lower limit.
  for (double scale : {0.75, 1.0, 1.25, 1.5, 2.0}) {
    EXPECT_EQ(Theme::px(0, scale), 1) << scale;
    EXPECT_EQ(Theme::px(0.2, scale), 1) << scale;
  }
}

// Lengths beyond any screen, and values that are no number at all, give a
// defined length between 1 and 32767 pixels (the largest X11 window).
TEST(ThemePx, ClampsWhatCannotBeALength) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Converting a double outside the range of int is undefined in C++, so the limits have to apply
  // before the conversion. A NaN in either argument gives 1. 2.0 * 16383.5 is exactly 32767, the
  // largest length that needs no clamping.
  const PxCase cases[] = {
      {1.0, 3e9, 32767},     {1.0, 1e19, 32767},  {8.0, 1e308, 32767}, {1.0, inf, 32767},
      {1.0, 32767.4, 32767}, {1.0, 40000, 32767}, {1.0, nan, 1},       {nan, 10, 1},
      {1.0, -inf, 1},        {1.0, -1e19, 1},     {1.0, -3e9, 1},      {2.0, 16383.5, 32767},
  };
  for (const PxCase& c : cases)
    EXPECT_EQ(Theme::px(c.value, c.scale), c.expected) << "px(" << c.value << ") at scale " << c.scale;
}

// The order of the bytes is reversed: "#232528" has red 0x23, green 0x25 and blue 0x28, and
// becomes 0x282523. Hex digits may be in either case.
TEST(ThemeColorref, RedInTheLowestByte) {
  EXPECT_EQ(Theme::_colorref("#232528"), 0x00282523u);
  EXPECT_EQ(Theme::_colorref("#F5B342"), 0x0042B3F5u);
  EXPECT_EQ(Theme::_colorref("#f5b342"), 0x0042B3F5u);
  EXPECT_EQ(Theme::_colorref("#000000"), 0u);
  EXPECT_EQ(Theme::_colorref("#FFFFFF"), 0x00FFFFFFu);
}

}  // namespace
}  // namespace pelmora
