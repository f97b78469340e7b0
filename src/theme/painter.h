// Anti-aliased shape painter.
//
// A shape is a signed distance field: the distance in pixels from a point to
// the shape's edge, negative inside. A picture is a list of layers (shape,
// colour) laid over each other from the bottom up; every edge gets a linear
// coverage ramp one pixel wide, which is the whole of the anti-aliasing.
// Coordinates are pixels with y growing downwards; pixel (c, r) is sampled at
// its centre (c + 0.5, r + 0.5). Everything is computed in double precision.
//
// Every function here is pure and touches no toolkit. Shape values are
// immutable and share their description between copies, so copying one is
// cheap and any number of threads may use the same shapes and layers at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "theme/png.h"

namespace pelmora {

// A colour as three integers 0-255.
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};

// A colour as three real numbers on the 0-255 scale, not rounded.
struct RealRgb {
  double r = 0;
  double g = 0;
  double b = 0;
  bool operator==(const RealRgb&) const = default;
};

// Reads a colour string "#RRGGBB" (hexadecimal digits in either case). Throws
// std::invalid_argument for any other notation.
Rgb rgb_of(std::string_view color);

class Shape {
 public:
  struct Node;  // the shape's description; defined where shapes are made
  explicit Shape(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  // Signed distance from (x, y) to the edge: negative inside, zero on the
  // edge, positive outside.
  double distance(double x, double y) const;
  double operator()(double x, double y) const { return distance(x, y); }

 private:
  std::shared_ptr<const Node> node_;
};

// The rectangle centred on (cx, cy) reaching half_w left and right and half_h
// up and down, its corners rounded with `radius`. The distance is exact while
// radius <= half_w and radius <= half_h; radius == half_h makes a pill.
Shape rounded_rect(double cx, double cy, double half_w, double half_h, double radius);

Shape circle(double cx, double cy, double radius);

// Every point within `radius` of the line segment from A to B: a capsule with
// round ends, or a disc around A when A and B coincide.
Shape segment(double ax, double ay, double bx, double by, double radius);

// Covers every point that any member covers; overlapping members paint as one
// shape, without a seam. An empty list covers nothing.
Shape union_of(std::vector<Shape> members);

// Inside is the member's outside, with the same edge.
Shape inverted(Shape member);

// Colour at a point, called at pixel centres.
using ColorFunction = std::function<RealRgb(double x, double y)>;

// From `top` at y = 0 to `bottom` at y = height (clamped beyond), whatever x
// is; channels are real numbers. Both colours are read once, here. Throws
// std::invalid_argument for a bad colour string or a height that is not
// greater than 0.
ColorFunction vertical_gradient(std::string_view top, std::string_view bottom, double height);

// A colour string ("#RRGGBB") or a colour function.
using Color = std::variant<std::string, ColorFunction>;

struct Layer {
  Shape shape;
  Color color;
};

// Paints the layers (first = bottom) into width x height straight-alpha RGBA
// pixels, rows from the top. A pixel no layer touches is 0, 0, 0, 0. Throws
// std::invalid_argument when a size is below 1 or a colour string is bad.
Bytes paint_pixels(int width, int height, const std::vector<Layer>& layers);

// paint_pixels encoded as a PNG stream.
Bytes paint(int width, int height, const std::vector<Layer>& layers);

// The layers of a rounded box filling a width x height image: with a border,
// the outer box in the border colour under an inner box in the fill colour,
// inset by border_width with corner radius max(radius - border_width, 0.5);
// without a border, the outer box in the fill colour; with neither, nothing.
std::vector<Layer> box_layers(int width, int height, double radius, const std::optional<std::string>& fill,
                              const std::optional<std::string>& border = std::nullopt,
                              double border_width = 1.0);

// box_layers painted as a PNG stream of width x height pixels.
Bytes paint_box(int width, int height, double radius, const std::optional<std::string>& fill,
                const std::optional<std::string>& border = std::nullopt, double border_width = 1.0);

}  // namespace pelmora
