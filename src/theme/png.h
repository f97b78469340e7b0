// PNG encoding of straight-alpha RGBA pixels.
//
// The only image encoder of the program: every painted image leaves it as a
// PNG stream that Tk's photo images read directly. Pure function, no state:
// safe to call from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pelmora {

// Raw bytes: an RGBA pixel buffer, a PNG stream or an ICO file.
using Bytes = std::vector<std::uint8_t>;

// Encodes width x height pixels, 8 bits per channel, red, green, blue and
// straight alpha per pixel, rows from the top. The stream is the signature,
// IHDR (colour type 6, not interlaced), one IDAT holding the zlib stream of all
// scanlines (filter type 0, compression level 6) and IEND.
// Throws std::invalid_argument when width or height is not positive or when
// rgba does not hold exactly width * height * 4 bytes.
Bytes encode_png(int width, int height, std::span<const std::uint8_t> rgba);

}  // namespace pelmora
