// The icons that the build ships, made by tools/make_icons, read back by an
// independent decoder (ffmpeg) and compared with the painter's own pixels.
#include <gtest/gtest.h>

#include <string>

#include "support/support.h"
#include "theme/logo.h"
#include "theme/painter.h"

namespace pelmora {
namespace {

using test::require_tool;
using test::run;
using test::TempDir;

// The icon tool of this build and the icons the build made with it.
std::string make_icons() { return (test::build_dir() / "tools" / "make_icons").string(); }
std::filesystem::path icons_dir() { return test::build_dir() / "icons"; }

// Sizes whose hicolor directories the build must hold; a directory of another size would go
// unnoticed.
const std::vector<int> LINUX_ICON_SIZES = {16, 32, 48, 64, 128, 256};

// The expected pixels as a string, the type in which run() hands back a program's output, so both
// sides compare byte for byte.
std::string logo_pixels(int size) {
  const Bytes rgba = paint_pixels(size, size, logo_layers(size));
  return std::string(rgba.begin(), rgba.end());
}

// The image's pixels as ffmpeg decodes them: RGBA, rows from the top.
std::string decode(const std::filesystem::path& file, const std::string& stream = "0:0") {
  std::string out;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. After a failure the caller still compares whatever ffmpeg wrote.
  EXPECT_EQ(run({require_tool("ffmpeg").string(), "-v", "error", "-i", file.string(), "-map", stream, "-f",
                 "rawvideo", "-pix_fmt", "rgba", "-"},
                &out),
            0)
      << file;
  return out;
}

TEST(MakeIcons, PngAtEachSizeIsThePaintedLogo) {
  TempDir dir;
  // Sizes 1 and 7 are in neither the hicolor set nor the ICO, so the tool has to paint sizes
  // beyond the shipped ones.
  for (int size : {1, 7, 16, 48, 256}) {
    const auto file = dir / ("logo" + std::to_string(size) + ".png");
    ASSERT_EQ(run({make_icons(), "--png", std::to_string(size), file.string()}), 0) << size;
    EXPECT_EQ(decode(file), logo_pixels(size)) << size;
  }
}

// Reads the files that the build left behind instead of running the tool again.
TEST(MakeIcons, TheBuildsHicolorIconsAreThePaintedLogo) {
  for (int size : LINUX_ICON_SIZES) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const auto file = icons_dir() / "hicolor" / name / "apps" / "pelmora.png";
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
    EXPECT_EQ(decode(file), logo_pixels(size)) << file;
  }
}

TEST(MakeIcons, IcoHoldsEveryDefaultSize) {
  TempDir dir;
  const auto file = dir / "pelmora.ico";
  ASSERT_EQ(run({make_icons(), "--ico", file.string()}), 0);
  std::string listing;
  ASSERT_EQ(run({require_tool("ffprobe").string(), "-v", "error", "-show_entries", "stream=width,height",
                 "-of", "csv=p=0", file.string()},
                &listing),
            0);
  // ffprobe reports the ICO's images as separate streams, one line for each, in directory order.
  EXPECT_EQ(listing, "16,16\n20,20\n24,24\n32,32\n40,40\n48,48\n64,64\n128,128\n256,256\n");
  // Streams count from 0, so 0:3 is the fourth image, 32 px, and 0:8 the ninth, 256 px.
  EXPECT_EQ(decode(file, "0:3"), logo_pixels(32));
  EXPECT_EQ(decode(file, "0:8"), logo_pixels(256));
}

// Wrong usage ends with status 2: no arguments, a size of 0, a size with trailing text, a missing
// file name and an unknown option.
TEST(MakeIcons, RefusesBadArgumentsAndWritesNothing) {
  TempDir dir;
  const auto file = dir / "logo.png";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{make_icons()},
                                             {make_icons(), "--png", "0", file.string()},
                                             {make_icons(), "--png", "16px", file.string()},
                                             {make_icons(), "--png", "16"},
                                             {make_icons(), "--svg", file.string()}}) {
    EXPECT_EQ(run(args), 2) << args.back();
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  // The arguments are valid here but the target directory does not exist, so the write fails; the
  // test asks only for a status other than 0.
  EXPECT_NE(run({make_icons(), "--png", "16", (dir / "missing" / "logo.png").string()}), 0);
}

}  // namespace
}  // namespace pelmora
