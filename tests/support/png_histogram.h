// Pixel counts per colour ("#RRGGBB") of a screenshot, for the gallery tests.
// Header only, like the galleries' screenshot helper.
#pragma once

#include <map>
#include <sstream>
#include <string>

#include "support/support.h"
#ifdef _WIN32
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#endif

namespace pelmora::test {

#ifdef _WIN32
namespace detail {
inline std::uint32_t big_endian(const std::string& s, size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}
}  // namespace detail

// Of a PNG as the theme's encoder writes it (8-bit RGBA, unfiltered rows),
// read without outside tools. Empty when the file is not of that kind.
inline std::map<std::string, long> histogram(const std::string& file) {
  using detail::big_endian;
  const std::string png = read_file(file);
  std::map<std::string, long> counts;
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return counts;
  std::uint32_t width = 0, height = 0;
  std::string idat;
  for (size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = big_endian(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) return counts;
    if (type == "IHDR") {
      width = big_endian(png, at + 8);
      height = big_endian(png, at + 12);
      if (png[at + 16] != 8 || png[at + 17] != 6) return counts;
    } else if (type == "IDAT") {
      idat += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  const size_t row = 1 + 4 * static_cast<size_t>(width);
  std::string pixels(row * height, '\0');
  uLongf size = static_cast<uLongf>(pixels.size());
  if (uncompress(reinterpret_cast<Bytef*>(pixels.data()), &size, reinterpret_cast<const Bytef*>(idat.data()),
                 static_cast<uLong>(idat.size())) != Z_OK ||
      size != pixels.size())
    return counts;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (pixels[y * row] != 0) return {};
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(&pixels[y * row + 1 + 4 * x]);
      char color[8];
      std::snprintf(color, sizeof color, "#%02X%02X%02X", p[0], p[1], p[2]);
      ++counts[color];
    }
  }
  return counts;
}
#else
// Of any image file, through ImageMagick's histogram.
inline std::map<std::string, long> histogram(const std::string& file) {
  std::string out;
  if (run({require_tool("convert").string(), file, "-format", "%c", "histogram:info:-"}, &out) != 0)
    return {};
  std::map<std::string, long> counts;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    auto colon = line.find(':');
    auto hash = line.find('#');
    if (colon == std::string::npos || hash == std::string::npos) continue;
    counts[line.substr(hash, 7)] += std::stol(line.substr(0, colon));
  }
  return counts;
}
#endif

}  // namespace pelmora::test
