/*
 * Checks the logo in three stages: the distances of its shapes, the pixels its layers paint, and
 * the ICO container that packs the encoded images. Shapes are probed at points scaled from the
 * icon size, and the pixel values are worked out by hand. The ICO tests parse the raw bytes
 * themselves and compare the embedded images with the logo painted directly.
 */
#include "theme/logo.h"

#include <gtest/gtest.h>

#include "theme/ico.h"

namespace pelmora {
namespace {

// The readers do not check bounds: `at` and the bytes after it must lie inside the buffer. Bytes
// 0x96, 0, 0, 0 read as 150 through le32.
std::uint32_t le16(const Bytes& b, std::size_t at) { return b[at] | std::uint32_t{b[at + 1]} << 8; }
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
         b[at + 3];
}

Bytes pixel(const Bytes& rgba, int width, int col, int row) {
  const auto i = static_cast<std::ptrdiff_t>((row * width + col) * 4);
  return Bytes(rgba.begin() + i, rgba.begin() + i + 4);
}

TEST(Logo, StrokeRadiusIsFiveHundredthsButNeverBelow0_7) {
  struct Case {
    int size;
    double radius;
  };
  // The radius is 0.05 of the size, at least 0.7: 13 px would give 0.65 and is raised, 20 px gives
  // 1.0.
  for (const Case c : {Case{10, 0.7}, Case{13, 0.7}, Case{20, 1.0}, Case{64, 3.2}}) {
    const std::vector<Layer> layers = logo_layers(c.size);
    ASSERT_EQ(layers.size(), 2u);
    const double s = c.size;
    const Shape& strokes = layers[1].shape;
    EXPECT_NEAR(strokes.distance(0.5 * s, 0.4 * s), -c.radius, 1e-12) << "shaft axis at " << c.size;
    EXPECT_NEAR(strokes.distance(0.5 * s, 0.8 * s), -c.radius, 1e-12) << "bar axis at " << c.size;
    // The bar's axis starts at x = 0.24 * size, so a point 2 px to its left is 2 from the axis end
    // and 2 - radius from the edge.
    EXPECT_NEAR(strokes.distance(0.24 * s - 2, 0.8 * s), 2 - c.radius, 1e-12)
        << "bar's round end at " << c.size;
  }
}

TEST(Logo, StrokesArePaintedAtTheirWidth) {
  // 20 px: the bar covers y 15..17 exactly; rows 15 and 16 are solid ink
  const Bytes big = paint_pixels(20, 20, logo_layers(20));
  EXPECT_EQ(pixel(big, 20, 10, 15), (Bytes{0x2A, 0x1B, 0x05, 255}));
  EXPECT_EQ(pixel(big, 20, 10, 16), (Bytes{0x2A, 0x1B, 0x05, 255}));
  EXPECT_NE(pixel(big, 20, 10, 14), pixel(big, 20, 10, 15));
  EXPECT_NE(pixel(big, 20, 10, 17), pixel(big, 20, 10, 16));

  // 10 px: radius 0.7 covers the centres of rows 7 and 8 at 0.7; the gradient there
  // is (246, 171.5, 63), mixed with the ink (42, 27, 5) to (103.2, 70.35, 22.4)
  const Bytes small = paint_pixels(10, 10, logo_layers(10));
  // Both centres lie 0.5 from the bar's axis at y = 8, so the distance is -0.2 and the coverage
  // 0.5 + 0.2.
  EXPECT_EQ(pixel(small, 10, 5, 7), (Bytes{103, 70, 22, 255}));
}

TEST(Logo, GradientNeverReachesItsEndColours) {
  // 16 px: top row at t = 1/32, bottom row at t = 31/32
  const Bytes rgba = paint_pixels(16, 16, logo_layers(16));
  EXPECT_EQ(pixel(rgba, 16, 8, 0), (Bytes{255, 222, 135, 255}));  // 254.625, 221.8125, 134.875
  EXPECT_EQ(pixel(rgba, 16, 8, 15), (Bytes{243, 156, 41, 255}));  // 243.375, 156.1875, 41.125
  // rounded corners: the corner pixel is only partly covered
  EXPECT_GT(pixel(rgba, 16, 0, 0)[3], 0);
  EXPECT_LT(pixel(rgba, 16, 0, 0)[3], 255);
}

TEST(Logo, PaintLogoIsThePaintedLayers) { EXPECT_EQ(paint_logo(24), paint(24, 24, logo_layers(24))); }

TEST(MakeIco, DefaultSizesDirectoryAndOffsets) {
  const Bytes ico = make_ico();
  ASSERT_GE(ico.size(), 150u);
  EXPECT_EQ(le16(ico, 0), 0u);
  EXPECT_EQ(le16(ico, 2), 1u);
  ASSERT_EQ(le16(ico, 4), 9u);
  const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};
  std::uint32_t expected_offset = 150;
  for (std::size_t i = 0; i < 9; ++i) {
    const std::size_t e = 6 + 16 * i;
    // The directory has one byte for a side, so 256 is stored as 0.
    const std::uint8_t side = sizes[i] == 256 ? 0 : static_cast<std::uint8_t>(sizes[i]);
    EXPECT_EQ(Bytes(ico.begin() + e, ico.begin() + e + 8), (Bytes{side, side, 0, 0, 1, 0, 32, 0})) << i;
    const std::uint32_t size = le32(ico, e + 8);
    const std::uint32_t offset = le32(ico, e + 12);
    EXPECT_EQ(offset, expected_offset) << i;
    // Stops here on a bad entry, since the next check builds a range from these two numbers.
    ASSERT_LE(offset + size, ico.size());
    // each image is that size's logo as a complete PNG stream
    EXPECT_EQ(Bytes(ico.begin() + offset, ico.begin() + offset + size), paint_logo(sizes[i])) << i;
    // The width follows the 8-byte PNG signature and the chunk's 4-byte length and 4-byte type, in
    // big-endian order.
    EXPECT_EQ(be32(ico, offset + 16), static_cast<std::uint32_t>(sizes[i])) << "IHDR width " << i;
    expected_offset = offset + size;
  }
  // With the offset checks in the loop, this proves that the images lie end to end with nothing
  // after the last.
  EXPECT_EQ(expected_offset, ico.size());
}

TEST(MakeIco, KeepsTheGivenOrder) {
  const Bytes ico = make_ico({48, 1, 256});
  ASSERT_EQ(le16(ico, 4), 3u);
  EXPECT_EQ(ico[6], 48);
  EXPECT_EQ(ico[6 + 16], 1);
  EXPECT_EQ(ico[6 + 32], 0);
  // The first image follows the 6-byte header and three 16-byte entries, at 54.
  EXPECT_EQ(le32(ico, 6 + 12), 6u + 48u);
  // Size 0 must be refused: its directory byte would read as 256.
  EXPECT_THROW(make_ico({16, 0}), std::invalid_argument);
}

}  // namespace
}  // namespace pelmora
