#include "theme/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelmora {
namespace {

void put_u32_be(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// length, type, data, CRC-32 of type and data
void put_chunk(Bytes& out, std::string_view type, std::span<const std::uint8_t> data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  // The data may exceed what one crc32 call takes (uInt); feed it in pieces.
  const std::uint8_t* p = out.data() + type_at;
  std::size_t left = out.size() - type_at;
  while (left > 0) {
    const auto n = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
    crc = crc32(crc, p, n);
    p += n;
    left -= n;
  }
  put_u32_be(out, static_cast<std::uint32_t>(crc));
}

// A level-6 deflate stream kept by each thread that encodes, reset for every
// image. Setting one up takes some 270 kB that the allocator returns to the
// system at once; a theme paints some sixty small images, and fetching those
// pages afresh for each cost more than compressing the pixels. A reset stream
// writes exactly the bytes that a new one writes.
class Deflater {
 public:
  Deflater() {
    if (deflateInit(&stream_, 6) != Z_OK) throw std::runtime_error("zlib deflateInit failed");
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Fed in pieces as zlib's compress2 feeds them: its counts are 32 bits wide.
  Bytes deflate(const Bytes& raw) {
    if (deflateReset(&stream_) != Z_OK) throw std::runtime_error("zlib deflateReset failed");
    Bytes out(compressBound(static_cast<uLong>(raw.size())));
    constexpr std::size_t max = std::numeric_limits<uInt>::max();
    std::size_t in_left = raw.size(), out_left = out.size();
    stream_.next_in = const_cast<Bytef*>(raw.data());
    stream_.avail_in = 0;
    stream_.next_out = out.data();
    stream_.avail_out = 0;
    int rc = Z_OK;
    do {
      if (stream_.avail_out == 0) {
        stream_.avail_out = static_cast<uInt>(std::min(out_left, max));
        out_left -= stream_.avail_out;
      }
      if (stream_.avail_in == 0) {
        stream_.avail_in = static_cast<uInt>(std::min(in_left, max));
        in_left -= stream_.avail_in;
      }
      rc = ::deflate(&stream_, in_left ? Z_NO_FLUSH : Z_FINISH);
    } while (rc == Z_OK);
    if (rc != Z_STREAM_END) throw std::runtime_error("zlib deflate failed: " + std::to_string(rc));
    out.resize(static_cast<std::size_t>(stream_.total_out));
    return out;
  }

 private:
  z_stream stream_{};
};

Bytes deflate_level6(const Bytes& raw) {
  thread_local Deflater deflater;
  return deflater.deflate(raw);
}

}  // namespace

Bytes encode_png(int width, int height, std::span<const std::uint8_t> rgba) {
  if (width < 1 || height < 1) throw std::invalid_argument("encode_png: image size must be positive");
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  if (row / 4 != static_cast<std::size_t>(width) || rgba.size() / row != static_cast<std::size_t>(height) ||
      rgba.size() % row != 0)
    throw std::invalid_argument("encode_png: pixel buffer does not hold width * height * 4 bytes");
  if (static_cast<std::uint64_t>(row + 1) * static_cast<std::uint64_t>(height) >
      std::numeric_limits<uLong>::max())
    throw std::invalid_argument("encode_png: image too large");

  Bytes scanlines;
  scanlines.reserve((row + 1) * static_cast<std::size_t>(height));
  for (int r = 0; r < height; ++r) {
    scanlines.push_back(0);  // filter type None
    const auto begin = rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(r));
    scanlines.insert(scanlines.end(), begin, begin + static_cast<std::ptrdiff_t>(row));
  }
  const Bytes idat = deflate_level6(scanlines);

  Bytes out;
  out.reserve(8 + 25 + 12 + idat.size() + 12);
  static constexpr std::array<std::uint8_t, 8> signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  out.insert(out.end(), signature.begin(), signature.end());

  Bytes ihdr;
  put_u32_be(ihdr, static_cast<std::uint32_t>(width));
  put_u32_be(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, adaptive filtering, no interlace
  put_chunk(out, "IHDR", ihdr);
  put_chunk(out, "IDAT", idat);
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace pelmora
