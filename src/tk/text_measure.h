// Text widths in a Tk font ("font measure"), remembered per text, for code
// that measures the same texts again and again (eliding a label measures
// the same prefixes each time its width changes).
//
// Thread safety: as Interp, UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "tk/interp.h"

namespace pelmora::tk {

class TextMeasure {
 public:
  TextMeasure(Interp& interp, std::string font) : interp_(interp), font_(std::move(font)) {}

  const std::string& font() const { return font_; }
  // The width of `text` in pixels.
  int width(std::string_view text);  // any text, "-displayof" included
  // Forgets every remembered width (the cache also empties itself when full).
  void clear() { widths_.clear(); }
  std::size_t cached() const { return widths_.size(); }

  static constexpr std::size_t kCapacity = 512;

 private:
  Interp& interp_;
  std::string font_;
  std::unordered_map<std::string, int> widths_;
};

}  // namespace pelmora::tk
