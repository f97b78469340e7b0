// The cover view under the real Tk: the glyph on the rounded box before a
// cover, covers that replace each other in place, bytes that are no PNG
// refused without a trace, and no cover picture outliving its view.
#include "widgets/thumbnail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/gui_wait.h"
#include "theme/png.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {
namespace {

using namespace std::string_view_literals;

// A width x height PNG of one colour.
Bytes png_of(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The cast makes the whole product size_t arithmetic instead of int. The largest picture here,
  // 4000 x 4000, needs 4000 * 4000 * 4 = 64,000,000 bytes.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
    // The vector starts out zeroed, so without this the picture would be fully transparent
    // whatever its colour.
    rgba[i + 3] = 255;
  }
  return encode_png(width, height, rgba);
}

// Takes its length from the view, so zero bytes inside the text survive if the caller passes an sv
// literal. A plain literal would end at its first zero byte, which in the GIF header below comes
// right after "\x01".
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

class ThumbnailTest : public ::testing::Test {
 protected:
  ThumbnailTest() { frame.pack({}); }

  // The images that are neither the theme's nor Tk's own: the covers alive.
  std::vector<std::string> covers() {
    // Theme images are looked up afresh on each call, because the theme's list grows when a
    // thumbnail first needs the box or the corner mask. Tk's own images are compared with the
    // snapshot in tk_own instead.
    auto known = [&](const std::string& name) {
      return std::find(theme.images().begin(), theme.images().end(), name) != theme.images().end() ||
             std::find(tk_own.begin(), tk_own.end(), name) != tk_own.end();
    };
    std::vector<std::string> out;
    for (const std::string& name : tk.call("image", "names").to_strings())
      if (!known(name)) out.push_back(name);
    return out;
  }
  // Tk lists canvas items in stacking order, lowest first, so the index names the layer: 0 box, 1
  // glyph, then, once a cover has been shown, 2 cover and 3 corner mask.
  std::vector<std::string> items(const Thumbnail& t) { return t.window().call("find", "all").to_strings(); }
  std::string item_option(const Thumbnail& t, const std::string& item, const char* option) {
    return t.window().call("itemcget", item, option).str();
  }
  // The image each image item shows, bottom to top ("" for other items).
  std::vector<std::string> shown_images(const Thumbnail& t) {
    std::vector<std::string> out;
    // The type is asked first because a text item has no -image option and asking for it is a Tcl
    // error. The "" keeps the positions in step with items().
    for (const std::string& item : items(t))
      out.push_back(t.window().call("type", item).str() == "image" ? item_option(t, item, "-image") : "");
    return out;
  }
  std::string pixel(const std::string& image, int x, int y) {
    std::vector<std::string> rgb = tk.call(image, "get", x, y).to_strings();
    // Exactly room for '#', six hex digits and the closing zero, which holds as long as the
    // components stay within 0 to 255.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", std::stoi(rgb.at(0)), std::stoi(rgb.at(1)),
                  std::stoi(rgb.at(2)));
    return buf;
  }
  bool transparent(const std::string& image, int x, int y) {
    return tk.call(image, "transparency", "get", x, y).to_bool();
  }

  // Members are built in this order and destroyed in reverse, so the interpreter exists before the
  // theme and the frame and outlives both. tk_own comes last but still before a test creates its
  // thumbnail, so a cover can't slip into the snapshot.
  tk::Interp tk;
  Theme theme{tk};
  tk::Window frame{tk::Window(tk, ".").create("ttk::frame", "f")};
  // Images Tk makes for itself (its message box icons).
  const std::vector<std::string> tk_own = tk.call("image", "names").to_strings();
};

TEST_F(ThumbnailTest, ShowsTheGlyphOnTheRoundedBoxBeforeACover) {
  Thumbnail thumb(frame, "thumb", theme, ICON_VIDEO);
  const tk::Window& canvas = thumb.window();
  EXPECT_EQ(thumb.size, std::make_pair(136, 76));
  EXPECT_EQ(canvas.cget("-width").to_int(), 136);
  EXPECT_EQ(canvas.cget("-height").to_int(), 76);
  EXPECT_EQ(canvas.cget("-background").str(), SURFACE);
  EXPECT_EQ(canvas.cget("-highlightthickness").to_int(), 0);
  EXPECT_EQ(canvas.cget("-borderwidth").to_int(), 0);

  const std::vector<std::string> ids = items(thumb);
  ASSERT_EQ(ids.size(), 2u);
  // Bottom: the box, anchored at the top left corner.
  EXPECT_EQ(canvas.call("type", ids[0]).str(), "image");
  EXPECT_EQ(canvas.call("coords", ids[0]).to_strings(), (std::vector<std::string>{"0.0", "0.0"}));
  EXPECT_EQ(item_option(thumb, ids[0], "-anchor"), "nw");
  const std::string box = item_option(thumb, ids[0], "-image");
  EXPECT_EQ(tk.call("image", "width", box).to_int(), 136);
  EXPECT_EQ(tk.call("image", "height", box).to_int(), 76);
  EXPECT_EQ(pixel(box, 68, 38), SURFACE_2);
  EXPECT_TRUE(transparent(box, 0, 0));  // rounded corner
  // Together with the line above this bounds the rounding: it cuts off the corner pixel but has to
  // leave the point eight pixels in from both edges.
  EXPECT_FALSE(transparent(box, 8, 8));
  // Above it: the glyph, centred.
  EXPECT_EQ(canvas.call("type", ids[1]).str(), "text");
  // Half of the size in each direction: 136 / 2 = 68 and 76 / 2 = 38.
  EXPECT_EQ(canvas.call("coords", ids[1]).to_strings(), (std::vector<std::string>{"68.0", "38.0"}));
  EXPECT_EQ(item_option(thumb, ids[1], "-text"), ICON_VIDEO);
  EXPECT_EQ(item_option(thumb, ids[1], "-anchor"), "center");
  EXPECT_EQ(item_option(thumb, ids[1], "-font"), theme.font_icon_large);
  EXPECT_EQ(item_option(thumb, ids[1], "-fill"), TEXT_3);
  EXPECT_TRUE(covers().empty());
}

TEST_F(ThumbnailTest, SizeFollowsTheScale) {
  // The scale is given to the theme's constructor, so this test needs a second interpreter with a
  // theme of its own. covers() and pixel() ask the fixture's interpreter and can't be used for
  // this view.
  tk::Interp other;
  Theme scaled(other, 1.25);
  tk::Window parent(other, ".");
  Thumbnail thumb(parent, "thumb", scaled, ICON_MUSIC);
  // 136 * 1.25 = 170 and 76 * 1.25 = 95, both exact, so the expectation doesn't depend on
  // rounding.
  EXPECT_EQ(thumb.size, std::make_pair(170, 95));
  thumb.show(png_of(170, 95, 200, 10, 10));
  const std::vector<std::string> ids = thumb.window().call("find", "all").to_strings();
  ASSERT_EQ(ids.size(), 4u);
  const std::string mask = thumb.window().call("itemcget", ids[3], "-image").str();
  EXPECT_EQ(other.call("image", "width", mask).to_int(), 170);
  EXPECT_EQ(other.call("image", "height", mask).to_int(), 95);
}

TEST_F(ThumbnailTest, ACoverLiesBetweenTheGlyphAndTheCornerMask) {
  Thumbnail thumb(frame, "thumb", theme, ICON_VIDEO);
  thumb.show(png_of(136, 76, 10, 200, 10));
  const std::vector<std::string> ids = items(thumb);
  ASSERT_EQ(ids.size(), 4u);
  const std::vector<std::string> alive = covers();
  // A count of one also shows that the mask is registered with the theme; otherwise covers() would
  // report it as a second picture.
  ASSERT_EQ(alive.size(), 1u);
  EXPECT_EQ(item_option(thumb, ids[2], "-image"), alive[0]);
  EXPECT_EQ(item_option(thumb, ids[2], "-anchor"), "nw");
  EXPECT_EQ(thumb.window().call("coords", ids[2]).to_strings(), (std::vector<std::string>{"0.0", "0.0"}));
  // The mask: the card's colour outside the rounded rectangle, clear inside.
  const std::string mask = item_option(thumb, ids[3], "-image");
  EXPECT_EQ(item_option(thumb, ids[3], "-anchor"), "nw");
  // The mask is the reverse of the box: opaque where the box is clear and clear where the box is
  // opaque. It lies over the rectangular cover and paints its corners in the canvas background
  // colour, so the cover looks rounded. (135, 75) is the last pixel of a 136 x 76 image.
  EXPECT_FALSE(transparent(mask, 0, 0));
  EXPECT_EQ(pixel(mask, 0, 0), SURFACE);
  EXPECT_EQ(pixel(mask, 135, 75), SURFACE);
  EXPECT_TRUE(transparent(mask, 68, 38));
  EXPECT_TRUE(transparent(mask, 8, 8));
}

TEST_F(ThumbnailTest, BytesThatAreNoPictureChangeNothing) {
  const Bytes good = png_of(16, 16, 1, 2, 3);
  // The first half still begins with a valid PNG signature, so the refusal has to come from the
  // missing rest.
  const Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  Bytes bad_crc = good;
  // Flipping all eight bits is certain to change the byte, while the length of the file stays the
  // same.
  bad_crc[bad_crc.size() / 2] ^= 0xFF;  // inside the compressed pixels
  // The brackets in the "text" case would be a command substitution if the bytes were ever
  // evaluated as Tcl. The last two cases are valid pictures far smaller and far larger than the
  // view, and they have to be accepted.
  const struct {
    const char* name;
    Bytes bytes;
    bool shown;
  } cases[] = {
      {"empty", {}, false},
      {"text", bytes_of("this is not a picture [exec touch x]"), false},
      {"png_signature_only", Bytes(good.begin(), good.begin() + 8), false},
      {"truncated_png", truncated, false},
      {"damaged_png", bad_crc, false},
      {"jpeg",
       {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01},
       false},
      {"gif", bytes_of("GIF89a\x01\x00\x01\x00\x80\x00\x00"sv), false},
      {"png_1x1", png_of(1, 1, 255, 0, 0), true},
      {"png_4000x4000", png_of(4000, 4000, 0, 0, 255), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs each case on a view with just its glyph and on one that already has a cover, since a
    // refusal has to leave either state as it was. The view is destroyed at the end of each pass,
    // which frees the name "thumb" for the next.
    for (bool with_cover : {false, true}) {
      Thumbnail thumb(frame, "thumb", theme, ICON_VIDEO);
      if (with_cover) thumb.show(png_of(136, 76, 9, 9, 9));
      const std::vector<std::string> images_before = shown_images(thumb);
      const std::vector<std::string> covers_before = covers();
      if (c.shown) {
        ASSERT_NO_THROW(thumb.show(c.bytes));
        const std::vector<std::string> alive = covers();
        ASSERT_EQ(alive.size(), 1u);
        EXPECT_EQ(shown_images(thumb).at(2), alive[0]);
        // The earlier list is either empty or holds the previous cover's name, so a difference
        // means that a new picture was made and the old one dropped.
        EXPECT_NE(alive, covers_before);
      } else {
        EXPECT_THROW(thumb.show(c.bytes), tk::TclError);
        EXPECT_EQ(shown_images(thumb), images_before);
        EXPECT_EQ(covers(), covers_before);
      }
    }
    EXPECT_TRUE(covers().empty());
  }
}

TEST_F(ThumbnailTest, ALaterCoverReplacesTheEarlierInPlace) {
  Thumbnail thumb(frame, "thumb", theme, ICON_VIDEO);
  thumb.show(png_of(136, 76, 200, 0, 0));
  const std::vector<std::string> ids = items(thumb);
  const std::string first = covers().at(0);
  thumb.show(png_of(136, 76, 0, 200, 0));
  // Tk gives a newly created canvas item a new id, so equal ids mean that the cover's item was
  // kept and pointed at the new picture, not deleted and drawn again.
  EXPECT_EQ(items(thumb), ids);
  const std::vector<std::string> alive = covers();
  ASSERT_EQ(alive.size(), 1u);
  EXPECT_NE(alive[0], first);
  EXPECT_EQ(item_option(thumb, ids[2], "-image"), alive[0]);
  // The second cover's green of 200 is C8 in hex.
  EXPECT_EQ(pixel(alive[0], 10, 10), "#00C800");
}

TEST_F(ThumbnailTest, AThousandCoversLeaveOnePictureAlive) {
  Thumbnail thumb(frame, "thumb", theme, ICON_VIDEO);
  const Bytes a = png_of(136, 76, 200, 0, 0);
  const Bytes b = png_of(136, 76, 0, 0, 200);
  // Alternating two pictures means that no call repeats the bytes of the one before, so each has a
  // real replacement to do.
  for (int i = 0; i < 1000; ++i) thumb.show(i % 2 ? b : a);
  EXPECT_EQ(covers().size(), 1u);
  EXPECT_EQ(items(thumb).size(), 4u);
}

TEST_F(ThumbnailTest, TheCoverGoesWithTheView) {
  {  // the object first: its destructor destroys the canvas
    Thumbnail thumb(frame, "thumb", theme, ICON_VIDEO);
    thumb.show(png_of(136, 76, 1, 1, 1));
    ASSERT_EQ(covers().size(), 1u);
  }
  EXPECT_FALSE(tk.window_exists(".f.thumb"));
  EXPECT_TRUE(covers().empty());

  {  // the canvas first, with the frame it lives in
    tk::Window card = frame.create("ttk::frame", "card");
    Thumbnail thumb(card, "thumb", theme, ICON_VIDEO);
    thumb.show(png_of(136, 76, 1, 1, 1));
    // Destroying the card takes the canvas with it while the Thumbnail object lives on. The cover
    // has to go at that moment, not later in the destructor, which then runs with its canvas
    // already gone.
    card.destroy();
    EXPECT_TRUE(covers().empty());
    // A cover arriving for a view that is gone is refused and kept nowhere.
    EXPECT_THROW(thumb.show(png_of(136, 76, 1, 1, 1)), tk::TclError);
    EXPECT_TRUE(covers().empty());
  }
  // Lets events left over from the destruction run before the last look, in case one of them
  // brings a picture back.
  test::settle(tk);
  EXPECT_TRUE(covers().empty());
}

TEST_F(ThumbnailTest, SharedImagesArePaintedOncePerInterpreter) {
  // The theme may already hold images of its own, so the test counts from here rather than from
  // zero.
  const std::size_t before = theme.images().size();
  std::vector<std::unique_ptr<Thumbnail>> thumbs;
  for (int i = 0; i < 5; ++i)
    thumbs.push_back(std::make_unique<Thumbnail>(frame, "t" + std::to_string(i), theme, ICON_VIDEO));
  // Five views add one image between them. The mask isn't there yet, because it is made when a
  // cover is first shown.
  EXPECT_EQ(theme.images().size(), before + 1);  // the box
  for (auto& t : thumbs) t->show(png_of(136, 76, 5, 5, 5));
  EXPECT_EQ(theme.images().size(), before + 2);  // and the corner mask
  thumbs.clear();
  // The shared images have to survive the five views above and serve these as well. The different
  // icon adds nothing to the count, since the glyph is a text item and not an image.
  for (int i = 0; i < 3; ++i) {
    Thumbnail again(frame, "again", theme, ICON_MUSIC);
    again.show(png_of(136, 76, 5, 5, 5));
  }
  EXPECT_EQ(theme.images().size(), before + 2);
  // Both stay for the rest of the run.
  for (std::size_t i = before; i < theme.images().size(); ++i)
    EXPECT_EQ(tk.call("image", "type", theme.images()[i]).str(), "photo");
}

}  // namespace
}  // namespace pelmora
