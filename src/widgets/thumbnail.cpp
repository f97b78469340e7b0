#include "widgets/thumbnail.h"

#include <tcl.h>

#include "theme/painter.h"

namespace pelmora {

namespace {

// The images shared by the thumbnails of one interpreter (and so of its one
// theme), kept with the interpreter and gone with it.
struct SharedImages {
  std::string background;
  std::string corner;
};

constexpr const char* kSharedKey = "pelmora::thumbnail_images";

void free_shared(ClientData data, Tcl_Interp*) { delete static_cast<SharedImages*>(data); }

SharedImages& shared_images(Theme& theme) {
  Tcl_Interp* interp = theme.interp.raw();
  auto* images = static_cast<SharedImages*>(Tcl_GetAssocData(interp, kSharedKey, nullptr));
  if (!images) {
    images = new SharedImages;
    Tcl_SetAssocData(interp, kSharedKey, &free_shared, images);
  }
  return *images;
}

// The rounded dark box shown until a cover arrives, on a transparent ground.
const std::string& background_image(Theme& theme, std::pair<int, int> size) {
  SharedImages& images = shared_images(theme);
  if (images.background.empty())
    images.background =
        theme.image(paint_box(size.first, size.second, theme.px(Thumbnail::RADIUS), std::string(SURFACE_2)));
  return images.background;
}

// Opaque card colour outside the rounded rectangle, transparent inside, with
// anti-aliased arcs: laid over a cover, it rounds the cover's corners.
const std::string& corner_image(Theme& theme, std::pair<int, int> size) {
  SharedImages& images = shared_images(theme);
  if (images.corner.empty()) {
    const double half_w = size.first / 2.0;
    const double half_h = size.second / 2.0;
    images.corner = theme.image(
        paint(size.first, size.second,
              {Layer{inverted(rounded_rect(half_w, half_h, half_w, half_h, theme.px(Thumbnail::RADIUS))),
                     std::string(SURFACE)}}));
  }
  return images.corner;
}

}  // namespace

Thumbnail::Thumbnail(const tk::Window& parent, std::string_view name, Theme& theme_, std::string_view icon)
    : theme(theme_),
      size(theme_.px(WIDTH), theme_.px(HEIGHT)),
      _canvas(parent.create("canvas", name,
                            {{"-width", size.first},
                             {"-height", size.second},
                             {"-background", SURFACE},
                             {"-highlightthickness", 0},
                             {"-borderwidth", 0}})) {
  try {
    const std::string& background = background_image(theme, size);
    _canvas.call("create", "image", 0, 0, "-image", background, "-anchor", "nw");
    _icon = icon;
    _icon_item = _canvas
                     .call("create", "text", size.first / 2, size.second / 2, "-text", icon, "-anchor",
                           "center", "-font", theme.font_icon_large, "-fill", TEXT_3)
                     .str();
    // The cover goes with the canvas, whether the canvas goes first (with
    // its card) or this object does (its destructor destroys the canvas).
    _canvas.bind(
        "<Destroy>",
        [this, path = _canvas.path()](const tk::Event& e) {
          if (e.widget == path) _forget_photo();
        },
        true);
  } catch (...) {
    try {
      _canvas.destroy();
    } catch (...) {
    }
    throw;
  }
}

Thumbnail::~Thumbnail() {
  try {
    _canvas.destroy();
  } catch (...) {
    // The interpreter is being torn down; its windows go with it.
  }
  _forget_photo();
}

void Thumbnail::show(std::span<const std::uint8_t> png) {
  // Everything that can fail comes before the first change.
  tk::Photo photo = tk::Photo::from_png(theme.interp, png);
  if (!_photo_item) {
    const std::string& corner = corner_image(theme, size);
    std::string item =
        _canvas.call("create", "image", 0, 0, "-image", photo.name(), "-anchor", "nw", "-tags", "cover")
            .str();
    try {
      _canvas.call("create", "image", 0, 0, "-image", corner, "-anchor", "nw", "-tags", "cover");
    } catch (...) {
      _canvas.call("delete", item);
      throw;
    }
    _photo_item = std::move(item);
  } else {
    _canvas.call("itemconfigure", *_photo_item, "-image", photo.name());
  }
  _photo = std::move(photo);  // the earlier cover is deleted here
}

void Thumbnail::clear() {
  if (!_photo_item) return;
  _canvas.call("delete", "cover");
  _forget_photo();
}

void Thumbnail::set_icon(std::string_view icon) {
  if (icon == _icon) return;
  _canvas.call("itemconfigure", _icon_item, "-text", icon);
  _icon = icon;
}

void Thumbnail::_forget_photo() noexcept {
  _photo.reset();
  _photo_item.reset();
}

}  // namespace pelmora
