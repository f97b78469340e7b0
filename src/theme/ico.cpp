/*
 * Builds a Windows icon file in memory: a header, one 16-byte directory entry per requested size,
 * then the painted images.
 */
#include "theme/ico.h"

#include <stdexcept>

#include "theme/logo.h"

namespace pelmora {
namespace {

void put_u16_le(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32_le(Bytes& out, std::uint32_t v) {
  put_u16_le(out, v & 0xFFFF);
  put_u16_le(out, v >> 16);
}

}  // namespace

Bytes make_ico(const std::vector<int>& sizes) {
  // Painted before anything is written, since each directory entry needs its image's byte length.
  std::vector<Bytes> images;
  images.reserve(sizes.size());
  for (int size : sizes) {
    if (size < 1) throw std::invalid_argument("make_ico: icon sizes must be at least 1");
    images.push_back(paint_logo(size));
  }

  const auto n = static_cast<std::uint32_t>(sizes.size());
  Bytes out;
  put_u16_le(out, 0);  // reserved
  put_u16_le(out, 1);  // icon
  put_u16_le(out, n);
  // The first image follows the 6-byte header and n entries: two sizes give 6 + 32 = 38.
  std::uint32_t offset = 6 + 16 * n;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // A byte cannot hold 256, which the format writes as 0; larger sides also become 0.
    const auto side = static_cast<std::uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]);
    out.insert(out.end(), {side, side, 0, 0});  // width, height, colour count, reserved
    put_u16_le(out, 1);                         // planes
    put_u16_le(out, 32);                        // bits per pixel
    put_u32_le(out, static_cast<std::uint32_t>(images[i].size()));
    put_u32_le(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  // Must keep the order of the entries, or their offsets would point at other images.
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace pelmora
