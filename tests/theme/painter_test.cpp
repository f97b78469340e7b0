/*
 * Tests the painter from its parts up to whole pictures: colour parsing, signed distances of
 * shapes, gradients, the compositing of layers and the layers of a bordered box. A layer joins a
 * shape with a colour string or a colour function. The painter measures the shape's distance d at
 * a pixel's centre, takes 0.5 - d, limited to 0..1, as coverage, and lays the layers from first to
 * last. The result is RGBA whose colour is not multiplied by alpha. Many tests put edges at chosen
 * distances from pixel centres, so that the expected bytes can be worked out by hand.
 */
#include "theme/painter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>

namespace pelmora {
namespace {

using Pixel = std::array<int, 4>;

// Rows are stored from the top, four bytes a pixel: column 1 of row 0 starts at byte 4. The column
// and row must lie inside the picture, as the indexing is unchecked.
Pixel pixel_at(const Bytes& rgba, int width, int col, int row) {
  const std::size_t i = (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + col) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// A shape whose edge is the vertical line x = edge_x; inside lies to the left.
Shape left_of(double edge_x) { return rounded_rect(edge_x - 1000, 0, 1000, 1000, 0); }

TEST(RgbOf, ReadsBothLetterCases) {
  EXPECT_EQ(rgb_of("#F5B342"), (Rgb{245, 179, 66}));
  EXPECT_EQ(rgb_of("#f5b342"), (Rgb{245, 179, 66}));
  EXPECT_EQ(rgb_of("#000000"), (Rgb{0, 0, 0}));
  EXPECT_EQ(rgb_of("#FFffFF"), (Rgb{255, 255, 255}));
}

// The bad strings differ from the one accepted form in length, in the leading # or in a digit.
// "#F5B34 " has the right length and fails only because a space is no hex digit.
TEST(RgbOf, RejectsEveryOtherNotation) {
  for (const char* bad :
       {"", "F5B342", "#F5B34", "#F5B3420", "#G5B342", "#F5B34 ", "red", "#FFF", "0xF5B342"})
    EXPECT_THROW(rgb_of(bad), std::invalid_argument) << bad;
}

// `expected` is negative inside the shape, 0 on its edge and positive outside.
struct DistanceCase {
  const char* what;
  Shape shape;
  double x, y, expected;
};

TEST(Shapes, SignedDistances) {
  const Shape box = rounded_rect(10, 10, 8, 5, 2);  // spans x 2..18, y 5..15, corner centres 6/14, 7/13
  const Shape capsule = segment(2, 2, 10, 2, 1.5);
  // Outside a corner the distance runs from the corner's centre: (20, 17) is (4, 4) away from (16,
  // 13), which gives sqrt(32) - 2. At the capsule's end B, (13, 6) is (3, 4) away from (10, 2),
  // which gives 5 - 1.5 = 3.5.
  const DistanceCase cases[] = {
      {"box centre: nearest edge is 5 above", box, 10, 10, -5},
      {"box right edge", box, 18, 10, 0},
      {"box 2 right of the edge", box, 20, 10, 2},
      {"box bottom edge", box, 10, 15, 0},
      {"box outside a rounded corner", box, 20, 17, std::sqrt(32.0) - 2},
      {"box on the rounding", box, 16 + std::sqrt(2.0), 13 + std::sqrt(2.0), 0},
      {"circle centre", circle(3, 4, 2), 3, 4, -2},
      {"circle outside", circle(3, 4, 2), 6, 8, 3},
      {"capsule on its axis", capsule, 6, 2, -1.5},
      {"capsule beside its middle", capsule, 6, 5, 1.5},
      {"capsule round end at A", capsule, -1, 2, 1.5},
      {"capsule round end at B, diagonal", capsule, 13, 6, 3.5},
      {"zero-length segment is a disc", segment(4, 4, 4, 4, 2), 7, 8, 3},
      {"union takes the nearest member", union_of({circle(0, 0, 1), circle(10, 0, 1)}), 8, 0, 1},
      {"union inside one member", union_of({circle(0, 0, 1), circle(10, 0, 1)}), 0, 0, -1},
      {"inverted negates", inverted(circle(0, 0, 2)), 5, 0, -3},
      {"inverted inside becomes outside", inverted(circle(0, 0, 2)), 0, 0, 2},
  };
  for (const DistanceCase& c : cases) EXPECT_NEAR(c.shape.distance(c.x, c.y), c.expected, 1e-12) << c.what;
  // A union is the minimum over its members, and the minimum over none is infinity, so coverage is
  // 0 everywhere.
  EXPECT_EQ(union_of({}).distance(0, 0), INFINITY) << "an empty union covers nothing";
}

// Projecting a point onto a segment's axis divides by the squared length, which is 0 here; the
// shape must still come out as a disc and not as NaN.
TEST(Shapes, ZeroLengthSegmentPaintsTheSameDiscAsACircle) {
  const Bytes seg = paint_pixels(9, 9, {{segment(4.3, 4.6, 4.3, 4.6, 3.2), "#2D2F33"}});
  const Bytes disc = paint_pixels(9, 9, {{circle(4.3, 4.6, 3.2), "#2D2F33"}});
  EXPECT_EQ(seg, disc);
  EXPECT_EQ(pixel_at(seg, 9, 4, 4), (Pixel{45, 47, 51, 255}));
  EXPECT_EQ(pixel_at(seg, 9, 0, 0), (Pixel{0, 0, 0, 0}));
}

TEST(Gradient, InterpolatesRealChannelsAndClamps) {
  const ColorFunction g = vertical_gradient("#000000", "#FF8001", 4);
  EXPECT_EQ(g(0, 0), (RealRgb{0, 0, 0}));
  // A quarter of the way down: 255 / 4, 128 / 4 and 1 / 4. The fractions must survive, as rounding
  // belongs to the writing of the bytes.
  EXPECT_EQ(g(123, 1), (RealRgb{63.75, 32, 0.25}));  // x plays no part
  EXPECT_EQ(g(0, 4), (RealRgb{255, 128, 1}));
  // Heights above the start and below the end take the end colours instead of extrapolating.
  EXPECT_EQ(g(0, -3), (RealRgb{0, 0, 0}));
  EXPECT_EQ(g(0, 9), (RealRgb{255, 128, 1}));
  // The height is the divisor of the position, so 0 is refused. Colours are parsed when the
  // gradient is made, so a bad one fails here and not while painting.
  EXPECT_THROW(vertical_gradient("#000000", "#FFFFFF", 0), std::invalid_argument);
  EXPECT_THROW(vertical_gradient("#000000", "white", 1), std::invalid_argument);
}

TEST(Paint, WorkedPixelTwoLayersMeeting) {
  // bottom: distance -0.25 at the centre (0.5, 0.5); top: edge through the centre
  const std::vector<Layer> layers = {{circle(0.5, 0.5, 0.25), "#F5B342"}, {circle(0.5, 1.5, 1.0), "#2D2F33"}};
  ASSERT_DOUBLE_EQ(layers[0].shape.distance(0.5, 0.5), -0.25);
  ASSERT_DOUBLE_EQ(layers[1].shape.distance(0.5, 0.5), 0.0);
  // The coverages are 0.75 and 0.5, so alpha is 0.5 + 0.75 * 0.5 = 0.875, or 223.125 of 255. Red
  // is (45 * 0.5 + 245 * 0.375) / 0.875 = 130.7, written as 131; without the division by alpha the
  // edge would darken.
  EXPECT_EQ(paint_pixels(1, 1, layers), (Bytes{131, 104, 57, 223}));
}

TEST(Paint, EmptyLayerListIsFullyTransparent) {
  const Bytes rgba = paint_pixels(5, 3, {});
  EXPECT_EQ(rgba, Bytes(5 * 3 * 4, 0));
}

TEST(Paint, EdgeThroughPixelCentreKeepsColourAndGivesAlpha128) {
  // column 0 has its centre half a pixel inside, column 1 on the edge, column 2 outside
  const Bytes rgba = paint_pixels(3, 1, {{left_of(1.5), "#2D2F33"}});
  EXPECT_EQ(pixel_at(rgba, 3, 0, 0), (Pixel{45, 47, 51, 255}));
  // Half of 255 is 127.5, which goes to the even 128. The colour stays that of the layer, since
  // only alpha carries the coverage.
  EXPECT_EQ(pixel_at(rgba, 3, 1, 0), (Pixel{45, 47, 51, 128}));
  EXPECT_EQ(pixel_at(rgba, 3, 2, 0), (Pixel{0, 0, 0, 0}));
}

TEST(Paint, HalvesGoToTheEvenNeighbour) {
  // black at coverage 0.5 over a full layer: 193 / 2 = 96.5 -> 96, 195 / 2 = 97.5 -> 98
  const Bytes rgba = paint_pixels(1, 1, {{left_of(5), "#C1C300"}, {left_of(0.5), "#000000"}});
  // The two channels together pin the rule: rounding halves up would turn red into 97, and cutting
  // off the fraction would turn green into 97.
  EXPECT_EQ(rgba, (Bytes{96, 98, 0, 255}));
}

TEST(Paint, FullCoverageHidesWhatLiesBelow) {
  const Bytes rgba = paint_pixels(2, 1, {{left_of(2), "#F5B342"}, {left_of(1), "#2D2F33"}});
  // The top layer's edge is at x = 1, half a pixel from both centres: coverage is 1 in column 0
  // and 0 in column 1.
  EXPECT_EQ(pixel_at(rgba, 2, 0, 0), (Pixel{45, 47, 51, 255}));
  EXPECT_EQ(pixel_at(rgba, 2, 1, 0), (Pixel{245, 179, 66, 255}));
}

TEST(Paint, LayerWithoutCoverageChangesNothing) {
  // the top layer's edge lies exactly half a pixel beyond the centre: coverage 0
  const std::vector<Layer> bottom = {{left_of(0.5), "#F5B342"}};
  std::vector<Layer> both = bottom;
  // The layer below is only half covered, so a trace of this white would show in the colour or in
  // the alpha.
  both.push_back({left_of(0.0), "#FFFFFF"});
  EXPECT_EQ(paint_pixels(1, 1, both), paint_pixels(1, 1, bottom));
  EXPECT_EQ(paint_pixels(1, 1, bottom), (Bytes{245, 179, 66, 128}));
}

TEST(Paint, ColourFunctionIsAskedOnlyWherePainted) {
  int calls = 0;
  const ColorFunction counted = [&calls](double, double) {
    ++calls;
    return RealRgb{1, 2, 3};
  };
  // The circle's centre is that of pixel (0, 0), where the distance is -0.5 and coverage 1. The
  // nearest other centres are 1 away, at distance 0.5 and coverage 0, so one of the 16 pixels asks
  // for a colour.
  const Bytes rgba = paint_pixels(4, 4, {{circle(0.5, 0.5, 0.5), counted}});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pixel_at(rgba, 4, 0, 0), (Pixel{1, 2, 3, 255}));
  EXPECT_EQ(pixel_at(rgba, 4, 1, 0), (Pixel{0, 0, 0, 0}));
}

TEST(Paint, GradientIsRoundedOnlyWhenBytesAreWritten) {
  // gradient value 63.75 laid at coverage 0.5 over white: 159.375 -> 159
  // (rounding the colour first would give 159.5 -> 160)
  const std::vector<Layer> layers = {{left_of(5), "#FFFFFF"},
                                     {left_of(0.5), vertical_gradient("#000000", "#FFFFFF", 2)}};
  EXPECT_EQ(paint_pixels(1, 1, layers), (Bytes{159, 159, 159, 255}));
  // a half-covered gradient pixel alone keeps its colour: 63.75 -> 64
  EXPECT_EQ(paint_pixels(1, 1, {layers[1]}), (Bytes{64, 64, 64, 128}));
}

TEST(Paint, UnionHasNoSeam) {
  // two crossing capsules whose edges meet at the centre of pixel (3, 3)
  const Shape across = segment(0, 5, 10, 5, 1.5);
  const Shape down = segment(5, 0, 5, 10, 1.5);
  const Bytes joined = paint_pixels(10, 10, {{union_of({across, down}), "#2D2F33"}});
  const Bytes a = paint_pixels(10, 10, {{across, "#2D2F33"}});
  const Bytes d = paint_pixels(10, 10, {{down, "#2D2F33"}});
  const Bytes stacked = paint_pixels(10, 10, {{across, "#2D2F33"}, {down, "#2D2F33"}});
  // The centre (3.5, 3.5) lies 1.5 from both axes, on both edges, so the union's distance is 0 and
  // its coverage 0.5. Separate layers add up to 0.5 + 0.5 * 0.5 = 0.75, or 191.
  EXPECT_EQ(pixel_at(joined, 10, 3, 3)[3], 128);
  EXPECT_EQ(pixel_at(stacked, 10, 3, 3)[3], 191);  // what separate layers would do
  // Coverage falls as distance grows, so the smaller distance of a union means the larger of the
  // two alphas at any pixel.
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 10; ++col)
      EXPECT_EQ(pixel_at(joined, 10, col, row)[3],
                std::max(pixel_at(a, 10, col, row)[3], pixel_at(d, 10, col, row)[3]))
          << col << "," << row;
}

TEST(Paint, InvertedRoundedRectCoversOnlyTheCorners) {
  const int n = 20;
  // The rectangle fills the whole picture, so its inverse leaves only what the rounding cuts off.
  // At pixel (0, 0) the centre is 7.78 from the corner's centre (6, 6), beyond the radius of 6,
  // and is fully covered.
  const Shape corners = inverted(rounded_rect(n / 2.0, n / 2.0, n / 2.0, n / 2.0, 6));
  const Bytes mask = paint_pixels(n, n, {{corners, "#202020"}});
  EXPECT_EQ(pixel_at(mask, n, 0, 0), (Pixel{32, 32, 32, 255}));
  EXPECT_EQ(pixel_at(mask, n, 10, 10), (Pixel{0, 0, 0, 0}));
  // This centre is half a pixel inside the top edge; inverted, the distance is 0.5 and coverage
  // exactly 0, so no line appears along the sides.
  EXPECT_EQ(pixel_at(mask, n, 10, 0), (Pixel{0, 0, 0, 0}));  // straight edge: nothing outside it
  EXPECT_EQ(pixel_at(mask, n, 0, 10), (Pixel{0, 0, 0, 0}));
  int partial = 0;
  for (int row = 0; row < n; ++row)
    for (int col = 0; col < n; ++col) {
      const Pixel p = pixel_at(mask, n, col, row);
      // the four corners are mirror images of each other
      EXPECT_EQ(p, pixel_at(mask, n, n - 1 - col, row));
      EXPECT_EQ(p, pixel_at(mask, n, col, n - 1 - row));
      if (p[3] > 0 && p[3] < 255) ++partial;
    }
  EXPECT_GT(partial, 0);  // the inner edge is anti-aliased

  // over a photo the corners take the surface colour and the middle keeps the photo
  const Bytes over = paint_pixels(n, n, {{rounded_rect(10, 10, 10, 10, 0), "#FF0000"}, {corners, "#202020"}});
  EXPECT_EQ(pixel_at(over, n, 0, 0), (Pixel{32, 32, 32, 255}));
  EXPECT_EQ(pixel_at(over, n, 10, 10), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(over, n, 10, 0), (Pixel{255, 0, 0, 255}));
}

TEST(Paint, RejectsBadSizesAndColours) {
  // The size is checked even when there is no layer to paint.
  EXPECT_THROW(paint_pixels(0, 1, {}), std::invalid_argument);
  EXPECT_THROW(paint_pixels(1, -1, {}), std::invalid_argument);
  EXPECT_THROW(paint_pixels(1, 1, {{circle(0, 0, 1), "#12345"}}), std::invalid_argument);
}

TEST(Box, InnerBoxInsetByBorderWidthWithSmallerRadius) {
  struct Case {
    double radius, inner_radius;
  };
  // The inner radius is the outer one less the border width of 1, but at least 0.5: 4 gives 3,
  // while 1.2 would give 0.2 and is raised.
  for (const Case c : {Case{4, 3}, Case{1.5, 0.5}, Case{1.2, 0.5}, Case{0.5, 0.5}}) {
    const std::vector<Layer> layers = box_layers(30, 20, c.radius, "#0000FF", "#FF0000");
    ASSERT_EQ(layers.size(), 2u);
    // Layer 0 is the whole box in the border colour; layer 1 is the fill, laid over it and inset
    // by the border width, so the border is what stays visible.
    const Shape& inner = layers[1].shape;
    EXPECT_DOUBLE_EQ(inner.distance(1, 10), 0) << c.radius;
    EXPECT_DOUBLE_EQ(inner.distance(29, 10), 0) << c.radius;
    EXPECT_DOUBLE_EQ(inner.distance(15, 1), 0) << c.radius;
    EXPECT_DOUBLE_EQ(inner.distance(15, 19), 0) << c.radius;
    // the inner corner's centre lies inner_radius from both inner edges
    EXPECT_DOUBLE_EQ(inner.distance(1 + c.inner_radius, 1 + c.inner_radius), -c.inner_radius) << c.radius;
    EXPECT_DOUBLE_EQ(layers[0].shape.distance(c.radius, c.radius), -c.radius) << c.radius;
  }
}

TEST(Box, OnePixelBorderAroundFill) {
  const int w = 10, h = 8;
  // With a radius of 0.5 the corner's centre is the centre of the corner pixel, at distance -0.5,
  // so even the corners are solid.
  const Bytes rgba = paint_pixels(w, h, box_layers(w, h, 0.5, "#0000FF", "#FF0000"));
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const bool frame = row == 0 || col == 0 || row == h - 1 || col == w - 1;
      EXPECT_EQ(pixel_at(rgba, w, col, row), frame ? (Pixel{255, 0, 0, 255}) : (Pixel{0, 0, 255, 255}))
          << col << "," << row;
    }
}

TEST(Box, FractionalBorderIsSoft) {
  // border 1.5: the inner edge passes through the centres of row 1
  const Bytes rgba = paint_pixels(10, 10, box_layers(10, 10, 0.5, "#0000FF", "#FF0000", 1.5));
  EXPECT_EQ(pixel_at(rgba, 10, 5, 0), (Pixel{255, 0, 0, 255}));
  // The fill covers half of this pixel over an opaque border: red and blue are both 127.5, written
  // as 128, and alpha stays 255.
  EXPECT_EQ(pixel_at(rgba, 10, 5, 1), (Pixel{128, 0, 128, 255}));
  EXPECT_EQ(pixel_at(rgba, 10, 5, 2), (Pixel{0, 0, 255, 255}));
}

TEST(Box, LayersForEachCombination) {
  // With neither fill nor border there are no layers at all, and the picture stays transparent.
  EXPECT_TRUE(box_layers(8, 8, 2, std::nullopt).empty());
  EXPECT_EQ(paint_pixels(8, 8, box_layers(8, 8, 2, std::nullopt)), Bytes(8 * 8 * 4, 0));

  const std::vector<Layer> fill_only = box_layers(8, 8, 2, "#112233");
  ASSERT_EQ(fill_only.size(), 1u);
  EXPECT_EQ(std::get<std::string>(fill_only[0].color), "#112233");
  // (4, 0) is on the top edge of the box: without a border the fill is not inset.
  EXPECT_DOUBLE_EQ(fill_only[0].shape.distance(4, 0), 0);

  const std::vector<Layer> border_only = box_layers(8, 8, 2, std::nullopt, "#445566");
  ASSERT_EQ(border_only.size(), 1u);
  EXPECT_EQ(std::get<std::string>(border_only[0].color), "#445566");
  EXPECT_DOUBLE_EQ(border_only[0].shape.distance(4, 0), 0);
}

}  // namespace
}  // namespace pelmora
