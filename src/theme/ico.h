// Windows icon (ICO) file holding the logo at several sizes.
//
// Pure function, no state, no toolkit: safe to call from any thread.
#pragma once

#include <vector>

#include "theme/png.h"

namespace pelmora {

inline const std::vector<int> DEFAULT_ICO_SIZES = {16, 20, 24, 32, 40, 48, 64, 128, 256};

// An ICO file with one PNG-compressed logo per size, in the given order: the
// six-byte header, a 16-byte directory entry per image (width and height bytes
// 0 for 256 or more, 1 plane, 32 bits per pixel, the stream's size and offset),
// then the PNG streams back to back. Sizes are meant to lie in 1..256; throws
// std::invalid_argument for a size below 1.
Bytes make_ico(const std::vector<int>& sizes = DEFAULT_ICO_SIZES);

}  // namespace pelmora
