/*
 * Checks the output of encode_png byte by byte, with zlib as the only outside reference. Encoded
 * images are cut into chunks by chunks_of, which verifies the framing, and the pixel data is
 * unpacked by inflate_all or compared with a stream that zlib's compress2 makes from the same
 * scanlines. Pixels come from fixed seeds or fixed values, so a failure repeats on the next run.
 * Sizes that do not fit the pixel buffer must be refused with an exception.
 */
#include "theme/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>

namespace pelmora {
namespace {

// Reads four bytes, highest first: 0, 0, 1, 44 give 300. Each shifted byte is widened to 32
// unsigned bits first, as a plain byte would become a signed int and 0x80 << 24 would not fit. The
// caller makes sure that at + 4 stays within b.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
         b[at + 3];
}

struct Chunk {
  std::string type;
  Bytes data;
};

// Splits a PNG stream into its chunks, checking the signature, every length
// and every CRC on the way.
std::vector<Chunk> chunks_of(const Bytes& png) {
  const Bytes signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // The size is tested first, so the eight-byte copy is not attempted on a shorter stream.
  EXPECT_TRUE(png.size() >= 8 && Bytes(png.begin(), png.begin() + 8) == signature);
  std::vector<Chunk> chunks;
  std::size_t at = 8;
  // A chunk without data takes 12 bytes: four each for length, type and CRC.
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(png, at);
    // Leaving here keeps at short of the end, which the check after the loop reports.
    if (at + 12 + length > png.size()) break;
    Chunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
            Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)};
    // The CRC covers type and data but not the length field, hence the start at + 4 and the count
    // 4 + length.
    const uLong crc = crc32(0, png.data() + at + 4, 4 + length);
    EXPECT_EQ(be32(png, at + 8 + length), crc) << "CRC of " << c.type;
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size()) << "stream ends inside a chunk";
  return chunks;
}

Bytes inflate_all(const Bytes& z) {
  // Zeroed fields make inflateInit use zlib's own allocator and start with no input.
  z_stream s{};
  EXPECT_EQ(inflateInit(&s), Z_OK);
  s.next_in = const_cast<Bytef*>(z.data());
  s.avail_in = static_cast<uInt>(z.size());
  Bytes out;
  std::uint8_t buf[4096];
  int rc = Z_OK;
  // Ends at the stream's end or on an error. Truncated data also ends it, since inflate returns
  // Z_BUF_ERROR once it can make no progress.
  while (rc == Z_OK) {
    s.next_out = buf;
    s.avail_out = sizeof buf;
    rc = inflate(&s, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - s.avail_out));
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(s.avail_in, 0u) << "bytes after the zlib stream";
  inflateEnd(&s);
  return out;
}

const Bytes iend = {0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST(EncodePng, OnePixelImageByteForByte) {
  const Bytes png = encode_png(1, 1, Bytes{0x12, 0x34, 0x56, 0x78});
  const Bytes head = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,  // signature
                      0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00,
                      0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89};
  // Stops the test before the fixed offsets below could reach past the end of a short stream.
  ASSERT_GT(png.size(), head.size() + 12 + 12);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 33), head);
  EXPECT_EQ(Bytes(png.end() - 12, png.end()), iend);

  // The 33 bytes of head are followed by the length at 33, the type at 37, n data bytes from 41
  // and the CRC, so the end chunk starts at 45 + n.
  const std::uint32_t n = be32(png, 33);
  EXPECT_EQ(png.size(), 45 + n + 12);
  EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
  const Bytes idat(png.begin() + 41, png.begin() + 41 + n);
  EXPECT_EQ(inflate_all(idat), (Bytes{0x00, 0x12, 0x34, 0x56, 0x78}));
}

TEST(EncodePng, ScanlinesAreUnfilteredRowsInOneIdat) {
  const int w = 300, h = 70;
  Bytes rgba(static_cast<std::size_t>(w) * h * 4);
  std::uint32_t x = 12345;
  for (auto& b : rgba) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);

  const std::vector<Chunk> chunks = chunks_of(encode_png(w, h, rgba));
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  // Width 300 is stored as 1 * 256 + 44, height 70 in the last byte of its field.
  EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 1, 44, 0, 0, 0, 70, 8, 6, 0, 0, 0}));
  EXPECT_TRUE(chunks[2].data.empty());

  // zlib header of a level-6 stream: 78 9C
  ASSERT_GE(chunks[1].data.size(), 2u);
  EXPECT_EQ(chunks[1].data[0], 0x78);
  EXPECT_EQ(chunks[1].data[1], 0x9C);

  const Bytes raw = inflate_all(chunks[1].data);
  // Each row is one filter byte and 300 * 4 colour bytes, 1201 in all, so 70 rows make 84070. A
  // wrong size must stop the test, as the loop walks raw by these offsets.
  ASSERT_EQ(raw.size(), static_cast<std::size_t>(h) * (1 + 4 * w));
  for (int r = 0; r < h; ++r) {
    const auto line = raw.begin() + r * (1 + 4 * w);
    EXPECT_EQ(*line, 0) << "filter byte of row " << r;
    EXPECT_TRUE(std::equal(line + 1, line + 1 + 4 * w, rgba.begin() + r * 4 * w)) << "row " << r;
  }
}

// The IDAT data is the very stream zlib's compress2 makes at level 6, image
// after image: the compressor kept between images leaves nothing of one in
// the next. The images alternate between noise, flat colour and sizes from
// one pixel to a megapixel.
TEST(EncodePng, IdatIsZlibsLevelSixStreamForEveryImageInTurn) {
  struct Image {
    int w, h;
    bool noise;
  };
  // Declared outside the loop, so each noise image continues the sequence instead of repeating the
  // one before.
  std::uint32_t x = 777;
  for (const Image& image :
       {Image{1, 1, false}, Image{300, 70, true}, Image{76, 76, false}, Image{1, 1, true},
        Image{1000, 1000, true}, Image{32, 32, false}, Image{7, 3, true}}) {
    Bytes rgba(static_cast<std::size_t>(image.w) * image.h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
      rgba[i] = image.noise ? static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24)
                            : static_cast<std::uint8_t>(0x23 + i % 4);
    Bytes scanlines;
    for (int r = 0; r < image.h; ++r) {
      scanlines.push_back(0);
      const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(r) * image.w * 4;
      scanlines.insert(scanlines.end(), row, row + image.w * 4);
    }
    // compressBound gives the room needed in the worst case; compress2 then puts the real length
    // into size, and expected is cut down to it before the comparison.
    uLongf size = compressBound(static_cast<uLong>(scanlines.size()));
    Bytes expected(size);
    ASSERT_EQ(compress2(expected.data(), &size, scanlines.data(), static_cast<uLong>(scanlines.size()), 6),
              Z_OK);
    expected.resize(size);

    const std::vector<Chunk> chunks = chunks_of(encode_png(image.w, image.h, rgba));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].data, expected) << image.w << " x " << image.h << (image.noise ? " noise" : " flat");
  }
}

// A 2 x 2 image needs exactly 16 bytes. For -1 x -1 the product is one pixel and the 4 bytes would
// match it, so only a check of the signs can refuse it.
TEST(EncodePng, RejectsSizesThatDoNotMatchThePixels) {
  EXPECT_THROW(encode_png(0, 1, Bytes{}), std::invalid_argument);
  EXPECT_THROW(encode_png(1, 0, Bytes{}), std::invalid_argument);
  EXPECT_THROW(encode_png(-1, -1, Bytes(4)), std::invalid_argument);
  EXPECT_THROW(encode_png(2, 2, Bytes(15)), std::invalid_argument);
  EXPECT_THROW(encode_png(2, 2, Bytes(17)), std::invalid_argument);
  EXPECT_THROW(encode_png(2, 2, Bytes(20)), std::invalid_argument);
}

}  // namespace
}  // namespace pelmora
