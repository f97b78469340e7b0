// A Tk photo image that belongs to one C++ owner and is deleted with it,
// unlike the theme's shared images, which live for the whole run.
//
// Thread safety: as Interp, UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tk/interp.h"

namespace pelmora::tk {

class Photo {
 public:
  Photo() = default;
  // A photo image made from PNG bytes. Throws TclError, having created
  // nothing, when Tk cannot read them as a PNG picture.
  static Photo from_png(Interp& interp, std::span<const std::uint8_t> png);

  Photo(Photo&& other) noexcept;
  Photo& operator=(Photo&& other) noexcept;
  Photo(const Photo&) = delete;
  Photo& operator=(const Photo&) = delete;
  ~Photo();

  // The image's name, for -image options; empty when there is none.
  const std::string& name() const { return name_; }
  explicit operator bool() const { return !name_.empty(); }
  // Deletes the image now. Never fails: an image Tk already lost is ignored.
  void reset() noexcept;

 private:
  Photo(Interp& interp, std::string name) : interp_(&interp), name_(std::move(name)) {}
  Interp* interp_ = nullptr;
  std::string name_;
};

}  // namespace pelmora::tk
