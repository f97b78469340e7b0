/*
 * Turns the input into an image size, raw pixels and a few layers of shapes, then checks that the
 * encoder's and the painter's streams decode to the expected pixels. Reader hands out the input
 * piece by piece, shape builds nested figures from it, and decode is a strict zlib-based reader
 * that acts as the judge. The order of the draws decides what each input byte means, so changing
 * it changes what saved inputs exercise.
 */
#include "theme/png.h"

#include <zlib.h>

#include <array>
#include <cmath>

#include "fuzz/fuzz.h"
#include "theme/painter.h"

namespace pelmora::fuzz {
namespace {

// Reads the input as a stream of small numbers; zeros once it runs out.
class Reader {
 public:
  explicit Reader(Data data) : data_(data) {}
  std::uint8_t byte() { return at_ < data_.size() ? data_[at_++] : 0; }
  // -64 to 191.75 in quarter pixels: inside, across and beyond a small image.
  double coordinate() {
    const int v = byte() | (byte() << 8);
    // Only the low ten bits count: 1300 leaves 276, and 276 / 4 - 64 gives 5.
    return (v % 1024) / 4.0 - 64;
  }
  double length() { return (byte() | (byte() << 8)) % 1024 / 8.0; }  // 0 to 127.875
  std::string color() {
    static constexpr char hex[] = "0123456789abcdef";
    std::string c = "#";
    for (int i = 0; i < 3; ++i) {
      const std::uint8_t b = byte();
      // The high half of the byte comes first: 0xA7 adds "a7", and three bytes make a "#rrggbb"
      // text.
      c += hex[b >> 4];
      c += hex[b & 15];
    }
    return c;
  }
  bool done() const { return at_ >= data_.size(); }

 private:
  // A view, not a copy: the input must outlive the Reader.
  Data data_;
  size_t at_ = 0;
};

std::uint32_t u32(const Bytes& b, size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

// Decodes a stream the way a careful reader does, every CRC checked, and
// gives its pixels; `width` and `height` are what the header must say.
Bytes decode(const Bytes& png, int width, int height) {
  static constexpr std::array<std::uint8_t, 8> signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  check(png.size() >= 8 && std::equal(signature.begin(), signature.end(), png.begin()), "no PNG signature");
  Bytes idat;
  std::string order;
  for (size_t at = 8; at < png.size();) {
    // Length, type and CRC take four bytes each, so no chunk is shorter than 12. This check must
    // come first, as it keeps the subtraction in the next one from wrapping around.
    check(at + 12 <= png.size(), "a chunk cut short");
    const std::uint32_t length = u32(png, at);
    check(length <= png.size() - at - 12, "a chunk longer than the stream");
    const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
    const std::uint8_t* body = png.data() + at + 8;
    // The CRC covers the type and the body but not the length field, hence the start at 4 and the
    // 4 extra bytes.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), png.data() + at + 4, length + 4);
    check(crc == u32(png, at + 8 + length), "a chunk's CRC is wrong: " + type);
    if (type == "IHDR") {
      check(length == 13, "IHDR of another length");
      check(u32(png, at + 8) == static_cast<std::uint32_t>(width) &&
                u32(png, at + 12) == static_cast<std::uint32_t>(height),
            "IHDR of another size");
      // Eight bits per channel in RGBA without interlacing: the row size below relies on these
      // four bytes per pixel.
      check(body[8] == 8 && body[9] == 6 && body[10] == 0 && body[11] == 0 && body[12] == 0,
            "IHDR of another kind");
    } else if (type == "IDAT") {
      // All IDAT bodies form one zlib stream, so they are joined before inflating.
      idat.insert(idat.end(), body, body + length);
    }
    order += type + " ";
    at += 12 + length;
  }
  check(order.starts_with("IHDR ") && order.ends_with("IEND ") && order.find("IDAT") != std::string::npos,
        "chunks out of order: " + order);
  const size_t row = static_cast<size_t>(width) * 4;
  // Each row has a filter byte in front: width 2 gives 8 + 1 bytes. The spare byte at the end lets
  // a stream that is one byte too long inflate and fail the size check; a longer one makes
  // uncompress fail.
  Bytes scanlines((row + 1) * static_cast<size_t>(height) + 1);
  uLongf size = static_cast<uLongf>(scanlines.size());
  check(uncompress(scanlines.data(), &size, idat.data(), static_cast<uLong>(idat.size())) == Z_OK,
        "IDAT does not inflate");
  check(size == (row + 1) * static_cast<size_t>(height), "IDAT of another size");
  Bytes pixels;
  pixels.reserve(row * static_cast<size_t>(height));
  for (int r = 0; r < height; ++r) {
    const auto line = scanlines.begin() + static_cast<long>((row + 1) * static_cast<size_t>(r));
    // Filter 0 means that the row holds plain pixel bytes, so they can be copied without undoing
    // anything.
    check(*line == 0, "a scanline with a filter");
    pixels.insert(pixels.end(), line + 1, line + 1 + static_cast<long>(row));
  }
  return pixels;
}

Shape shape(Reader& in, int depth) {
  // Unions and inversions, the cases that recurse, are open only below depth 3, which bounds the
  // nesting. Exhausted input gives 0 and so a rounded rectangle.
  switch (in.byte() % (depth < 3 ? 5 : 3)) {
    case 0: {
      const double cx = in.coordinate(), cy = in.coordinate(), hw = in.length(), hh = in.length();
      // The distance is exact only for radii within both halves.
      return rounded_rect(cx, cy, hw, hh, std::min({in.length(), hw, hh}));
    }
    case 1: {
      const double cx = in.coordinate(), cy = in.coordinate();
      return circle(cx, cy, in.length());
    }
    case 2: {
      const double ax = in.coordinate(), ay = in.coordinate(), bx = in.coordinate(), by = in.coordinate();
      return segment(ax, ay, bx, by, in.length());
    }
    case 3: {
      std::vector<Shape> members;
      // The count is 0 to 3, so an empty union is possible too.
      for (int n = in.byte() % 4; n > 0; --n) members.push_back(shape(in, depth + 1));
      return union_of(std::move(members));
    }
    default:
      return inverted(shape(in, depth + 1));
  }
}

}  // namespace

void png(Data data) {
  Reader in(data);
  const int width = 1 + in.byte() % 48, height = 1 + in.byte() % 48;

  // The encoder alone, on pixels taken from the input.
  Bytes rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (std::uint8_t& b : rgba) b = in.byte();
  check(decode(encode_png(width, height, rgba), width, height) == rgba, "the encoder changed the pixels");

  // The painter: a few layers of shapes with plain or graded colours.
  std::vector<Layer> layers;
  // Stops early when the input runs out, so the list may stay empty and the painter must cope with
  // no layers.
  for (int n = 1 + in.byte() % 4; n > 0 && !in.done(); --n) {
    Shape s = shape(in, 0);
    if (in.byte() % 2) {
      const std::string top = in.color(), bottom = in.color();
      // The added 1 keeps the gradient's last argument above zero when length gives 0.
      layers.push_back({s, vertical_gradient(top, bottom, 1 + in.length())});
    } else {
      layers.push_back({s, in.color()});
    }
  }
  const Bytes pixels = paint_pixels(width, height, layers);
  check(pixels.size() == rgba.size(), "painted pixels of another size");
  check(decode(paint(width, height, layers), width, height) == pixels,
        "the painted stream holds other pixels");
  const std::string fill = in.color(), border = in.color();
  const double radius = in.length(), border_width = in.length() / 16;
  // The pixels are dropped here: only the checks inside decode matter, for a box with a border and
  // for one without.
  decode(paint_box(width, height, radius, fill, border, border_width), width, height);
  decode(paint_box(width, height, radius, fill, std::nullopt), width, height);
}

}  // namespace pelmora::fuzz
