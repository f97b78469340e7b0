#include "theme/logo.h"

#include <algorithm>

namespace pelmora {

std::vector<Layer> logo_layers(int size) {
  const double s = size;
  const double w = std::max(0.05 * s, 0.7);  // half a stroke; 1.4 px strokes at the smallest sizes
  Shape strokes = union_of({
      segment(0.5 * s, 0.2 * s, 0.5 * s, 0.62 * s, w),    // shaft
      segment(0.29 * s, 0.43 * s, 0.5 * s, 0.64 * s, w),  // left side of the head
      segment(0.71 * s, 0.43 * s, 0.5 * s, 0.64 * s, w),  // right side of the head
      segment(0.24 * s, 0.8 * s, 0.76 * s, 0.8 * s, w),   // bar
  });
  return {
      {rounded_rect(s / 2, s / 2, s / 2, s / 2, 0.14 * s), vertical_gradient("#FFE08A", "#F39A26", s)},
      {std::move(strokes), std::string("#2A1B05")},
  };
}

Bytes paint_logo(int size) { return paint(size, size, logo_layers(size)); }

}  // namespace pelmora
