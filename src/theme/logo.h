// The program's logo: a dark download arrow standing on a bar, on a square with
// rounded corners filled with a vertical gradient from light gold to orange.
//
// Pure functions, no state, no toolkit: safe to call from any thread.
#pragma once

#include <vector>

#include "theme/painter.h"
#include "theme/png.h"

namespace pelmora {

// The two layers of a size x size logo: the gradient square and, on top, the
// union of the four strokes. Every stroke has radius max(0.05 * size, 0.7), so
// strokes never get thinner than 1.4 pixels.
std::vector<Layer> logo_layers(int size);

// The logo painted as a PNG stream of size x size pixels; size >= 1.
Bytes paint_logo(int size);

}  // namespace pelmora
