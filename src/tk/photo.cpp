#include "tk/photo.h"

#include <utility>

namespace pelmora::tk {

Photo Photo::from_png(Interp& interp, std::span<const std::uint8_t> png) {
  // Tk makes an empty image of no data at all rather than refusing it.
  if (png.empty()) throw TclError("couldn't recognize image data");
  return Photo(interp,
               interp.call("image", "create", "photo", "-format", "png", "-data", Obj::bytes(png)).str());
}

Photo::Photo(Photo&& other) noexcept
    : interp_(std::exchange(other.interp_, nullptr)), name_(std::exchange(other.name_, {})) {}

Photo& Photo::operator=(Photo&& other) noexcept {
  if (this != &other) {
    reset();
    interp_ = std::exchange(other.interp_, nullptr);
    name_ = std::exchange(other.name_, {});
  }
  return *this;
}

Photo::~Photo() { reset(); }

void Photo::reset() noexcept {
  if (name_.empty() || !interp_) return;
  try {
    interp_->call("image", "delete", name_);
  } catch (...) {
    // Tk already gone (the interpreter is being torn down): nothing to free.
  }
  name_.clear();
}

}  // namespace pelmora::tk
