// Painted images read back by an independent decoder (ffmpeg).
#include <gtest/gtest.h>

#include <string>

#include "support/support.h"
#include "theme/ico.h"
#include "theme/logo.h"
#include "theme/painter.h"

namespace pelmora {
namespace {

using test::require_tool;
using test::run;
using test::TempDir;

// Copies the bytes as they are, zeros included, so an image compares directly with the string
// decode() returns.
std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The image's pixels as ffmpeg decodes them: RGBA, rows from the top.
std::string decode(const std::filesystem::path& file, const std::string& stream = "0:0") {
  std::string out;
  // The dash sends the raw pixels to standard output, which run() collects in out. EXPECT is used
  // because ASSERT cannot return from a function with a value; after a failed run the caller still
  // gets whatever was collected.
  EXPECT_EQ(run({require_tool("ffmpeg").string(), "-v", "error", "-i", file.string(), "-map", stream, "-f",
                 "rawvideo", "-pix_fmt", "rgba", "-"},
                &out),
            0)
      << file;
  return out;
}

struct Image {
  const char* name;
  int width, height;
  std::vector<Layer> layers;
};

TEST(PngDecoding, FfmpegReadsBackThePaintedPixels) {
  TempDir dir;
  const std::vector<Image> images = {
      {"logo64", 64, 64, logo_layers(64)},
      {"logo17", 17, 17, logo_layers(17)},
      {"bordered_box", 76, 40, box_layers(76, 40, 10, "#2D2F33", "#F5B342", 1.5)},
      {"thumbnail_corners",
       136,
       76,
       {{rounded_rect(68, 38, 68, 38, 0), vertical_gradient("#3060C0", "#C03060", 76)},
        {inverted(rounded_rect(68, 38, 68, 38, 10)), std::string("#1E1F22")}}},
      {"transparent_pixel", 1, 1, {}},
      {"edge_pixel", 3, 1, {{circle(0, 0.5, 1.5), std::string("#2D2F33")}}},
  };
  for (const Image& image : images) {
    const auto file = dir / (std::string(image.name) + ".png");
    test::write_file(file, as_text(paint(image.width, image.height, image.layers)));
    // paint() goes through PNG encoding and ffmpeg, paint_pixels() does not, so both must end in
    // the same bytes for the same size and layers.
    EXPECT_EQ(decode(file), as_text(paint_pixels(image.width, image.height, image.layers))) << image.name;
  }
}

TEST(PngDecoding, FfmpegReadsArbitraryBytesUnchanged) {
  TempDir dir;
  const int w = 37, h = 23;
  Bytes rgba(static_cast<std::size_t>(w) * h * 4);
  std::uint32_t x = 7;
  // A multiplicative generator that wraps at 32 bits and gives its top byte. The seed is fixed, so
  // every run tests the same bytes: from 7 the first x is 3429651764 and the first byte 204.
  for (auto& b : rgba) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  test::write_file(dir / "noise.png", as_text(encode_png(w, h, rgba)));
  EXPECT_EQ(decode(dir / "noise.png"), as_text(rgba));
}

TEST(IcoDecoding, FfmpegFindsEveryLogoSize) {
  TempDir dir;
  test::write_file(dir / "logo.ico", as_text(make_ico()));
  std::string listing;
  ASSERT_EQ(run({require_tool("ffprobe").string(), "-v", "error", "-show_entries", "stream=width,height",
                 "-of", "csv=p=0", (dir / "logo.ico").string()},
                &listing),
            0);
  // The order matters as well as the sizes: stream 0:0 below is the 16 pixel image and 0:8, the
  // ninth, the 256 pixel one.
  EXPECT_EQ(listing, "16,16\n20,20\n24,24\n32,32\n40,40\n48,48\n64,64\n128,128\n256,256\n");
  EXPECT_EQ(decode(dir / "logo.ico", "0:8"), as_text(paint_pixels(256, 256, logo_layers(256))));
  EXPECT_EQ(decode(dir / "logo.ico", "0:0"), as_text(paint_pixels(16, 16, logo_layers(16))));
}

}  // namespace
}  // namespace pelmora
