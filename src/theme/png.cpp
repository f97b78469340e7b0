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

Bytes deflate_level6(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  const int rc = compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  if (rc != Z_OK) throw std::runtime_error("zlib compress2 failed: " + std::to_string(rc));
  out.resize(size);
  return out;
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
