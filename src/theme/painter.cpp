#include "theme/painter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace pelmora {

// A closed set of shape kinds evaluated by one switch: cheaper per pixel than
// a chain of type-erased calls, and copies share the node.
struct Shape::Node {
  enum class Kind { rounded_rect, circle, segment, union_of, inverted } kind;
  // rounded_rect: cx, cy, half_w - r, half_h - r, r
  // circle:       cx, cy, r
  // segment:      ax, ay, dx, dy, L (1 when A == B), r
  double v[6] = {};
  std::vector<Shape> members;
};

namespace {

double len(double a, double b) { return std::sqrt(a * a + b * b); }

// A channel value as a byte: clamped to 0..255, then rounded to the nearest
// integer, a value exactly halfway going to the even neighbour (rounding
// and clamping commute, since both are monotonic). Clamped first, the value
// is non-negative, so the truncating conversion is its floor; that keeps the
// result independent of the floating-point rounding mode and spares a libm
// call per channel. NaN gives 0.
std::uint8_t to_byte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  const int floor = static_cast<int>(v);
  const double rest = v - floor;
  const int rounded = rest < 0.5 ? floor : rest > 0.5 ? floor + 1 : floor + (floor & 1);
  return static_cast<std::uint8_t>(rounded);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Shape make(Shape::Node node) { return Shape(std::make_shared<const Shape::Node>(std::move(node))); }

RealRgb real(Rgb c) { return {static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b)}; }

}  // namespace

Rgb rgb_of(std::string_view color) {
  int d[6];
  bool ok = color.size() == 7 && color[0] == '#';
  for (int i = 0; ok && i < 6; ++i) ok = (d[i] = hex_digit(color[static_cast<std::size_t>(i) + 1])) >= 0;
  if (!ok) throw std::invalid_argument("not a colour of the form #RRGGBB: \"" + std::string(color) + "\"");
  return {d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]};
}

double Shape::distance(double x, double y) const {
  const Node& n = *node_;
  const double* v = n.v;
  switch (n.kind) {
    case Node::Kind::rounded_rect: {
      const double qx = std::abs(x - v[0]) - v[2];
      const double qy = std::abs(y - v[1]) - v[3];
      return len(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - v[4];
    }
    case Node::Kind::circle:
      return len(x - v[0], y - v[1]) - v[2];
    case Node::Kind::segment: {
      const double t = std::clamp(((x - v[0]) * v[2] + (y - v[1]) * v[3]) / v[4], 0.0, 1.0);
      return len(x - v[0] - v[2] * t, y - v[1] - v[3] * t) - v[5];
    }
    case Node::Kind::union_of: {
      double d = std::numeric_limits<double>::infinity();
      for (const Shape& m : n.members) d = std::min(d, m.distance(x, y));
      return d;
    }
    case Node::Kind::inverted:
      return -n.members.front().distance(x, y);
  }
  return std::numeric_limits<double>::infinity();
}

Shape rounded_rect(double cx, double cy, double half_w, double half_h, double radius) {
  return make({Shape::Node::Kind::rounded_rect, {cx, cy, half_w - radius, half_h - radius, radius}, {}});
}

Shape circle(double cx, double cy, double radius) {
  return make({Shape::Node::Kind::circle, {cx, cy, radius}, {}});
}

Shape segment(double ax, double ay, double bx, double by, double radius) {
  const double dx = bx - ax;
  const double dy = by - ay;
  double l = dx * dx + dy * dy;
  if (l == 0) l = 1;  // A == B: t stays 0 and the capsule is a disc around A
  return make({Shape::Node::Kind::segment, {ax, ay, dx, dy, l, radius}, {}});
}

Shape union_of(std::vector<Shape> members) {
  return make({Shape::Node::Kind::union_of, {}, std::move(members)});
}

Shape inverted(Shape member) { return make({Shape::Node::Kind::inverted, {}, {std::move(member)}}); }

ColorFunction vertical_gradient(std::string_view top, std::string_view bottom, double height) {
  if (!(height > 0)) throw std::invalid_argument("vertical_gradient: height must be greater than 0");
  const RealRgb a = real(rgb_of(top));
  const RealRgb b = real(rgb_of(bottom));
  return [a, b, height](double, double y) {
    const double t = std::clamp(y / height, 0.0, 1.0);
    return RealRgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
  };
}

Bytes paint_pixels(int width, int height, const std::vector<Layer>& layers) {
  if (width < 1 || height < 1) throw std::invalid_argument("paint: image size must be at least 1 x 1");

  struct Prepared {
    const Shape* shape;
    RealRgb fixed;
    const ColorFunction* function;  // null for a fixed colour
  };
  std::vector<Prepared> prepared;
  prepared.reserve(layers.size());
  for (const Layer& layer : layers) {
    if (const auto* s = std::get_if<std::string>(&layer.color))
      prepared.push_back({&layer.shape, real(rgb_of(*s)), nullptr});
    else
      prepared.push_back({&layer.shape, {}, &std::get<ColorFunction>(layer.color)});
  }

  Bytes out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  std::uint8_t* p = out.data();
  for (int row = 0; row < height; ++row) {
    const double y = row + 0.5;
    for (int col = 0; col < width; ++col, p += 4) {
      const double x = col + 0.5;
      double r = 0, g = 0, b = 0, a = 0;
      for (const Prepared& layer : prepared) {
        double c = 0.5 - layer.shape->distance(x, y);
        if (!(c > 0)) continue;
        if (c > 1) c = 1;
        const RealRgb colour = layer.function ? (*layer.function)(x, y) : layer.fixed;
        const double k = 1 - c;
        r = r * k + colour.r * c;
        g = g * k + colour.g * c;
        b = b * k + colour.b * c;
        a = a * k + c;
      }
      if (a > 0) {
        p[0] = to_byte(r / a);
        p[1] = to_byte(g / a);
        p[2] = to_byte(b / a);
        p[3] = to_byte(a * 255);
      }
    }
  }
  return out;
}

Bytes paint(int width, int height, const std::vector<Layer>& layers) {
  return encode_png(width, height, paint_pixels(width, height, layers));
}

std::vector<Layer> box_layers(int width, int height, double radius, const std::optional<std::string>& fill,
                              const std::optional<std::string>& border, double border_width) {
  const double cx = width / 2.0;
  const double cy = height / 2.0;
  std::vector<Layer> layers;
  if (border) {
    layers.push_back({rounded_rect(cx, cy, cx, cy, radius), *border});
    if (fill)
      layers.push_back(
          {rounded_rect(cx, cy, cx - border_width, cy - border_width, std::max(radius - border_width, 0.5)),
           *fill});
  } else if (fill) {
    layers.push_back({rounded_rect(cx, cy, cx, cy, radius), *fill});
  }
  return layers;
}

Bytes paint_box(int width, int height, double radius, const std::optional<std::string>& fill,
                const std::optional<std::string>& border, double border_width) {
  return paint(width, height, box_layers(width, height, radius, fill, border, border_width));
}

}  // namespace pelmora
