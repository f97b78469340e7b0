// The cover view of a job card: a canvas the size of a cover that shows a
// rounded dark box with a glyph until a cover picture arrives, and then the
// picture with rounded corners.
//
// Tk cannot clip an image to a rounded shape, so the corners are drawn over
// the picture: a mask, opaque in the card's colour outside a rounded
// rectangle and transparent inside. The box and the mask are painted pixel by
// pixel, which is costly; both are painted once per interpreter, at first
// need, kept by the theme and shared by every thumbnail.
//
// The cover picture itself belongs to the thumbnail: it is deleted when a
// newer cover replaces it and when the canvas is destroyed (with its card, or
// with this object), whichever comes first.
//
// Thread safety: UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "theme/theme.h"
#include "tk/photo.h"
#include "tk/window.h"

namespace pelmora {

class Thumbnail {
 public:
  // Logical pixels at 96 dpi.
  static constexpr int WIDTH = 136;
  static constexpr int HEIGHT = 76;
  static constexpr int RADIUS = 8;

  // Creates the canvas `name` in `parent`, showing `icon` (a glyph of the
  // icon font) until a cover arrives.
  Thumbnail(const tk::Window& parent, std::string_view name, Theme& theme, std::string_view icon);
  // Destroys the canvas and the cover picture. Never throws.
  ~Thumbnail();
  Thumbnail(const Thumbnail&) = delete;
  Thumbnail& operator=(const Thumbnail&) = delete;

  Theme& theme;
  // (px(WIDTH), px(HEIGHT)): the canvas size in device pixels, which is the
  // size a cover should have. A larger picture is cut at the right and the
  // bottom; a smaller one leaves the box showing around it.
  const std::pair<int, int> size;

  const tk::Window& window() const { return _canvas; }

  // Shows a PNG picture as the cover, replacing any earlier one. Bytes that
  // Tk cannot read as a PNG raise tk::TclError, and nothing changes.
  void show(std::span<const std::uint8_t> png);
  // Drops the cover: the box with the glyph shows again. A card that is
  // re-bound to another download starts from here.
  void clear();
  // The glyph shown until a cover arrives.
  void set_icon(std::string_view icon);
  bool has_cover() const { return _photo_item.has_value(); }

 private:
  void _forget_photo() noexcept;

  tk::Window _canvas;
  tk::Photo _photo;
  std::optional<std::string> _photo_item;
  std::string _icon;
  std::string _icon_item;
};

}  // namespace pelmora
