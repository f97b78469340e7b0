/*
 * Looks text widths up in a cache and asks Tk only on a miss.
 */
#include "tk/text_measure.h"

namespace pelmora::tk {

int TextMeasure::width(std::string_view text) {
  std::string key(text);
  if (auto it = widths_.find(key); it != widths_.end()) return it->second;
  int w = static_cast<int>(interp_.call("font", "measure", font_, "-displayof", ".", text).to_int());
  // Clearing before the insert keeps the cache within 512 entries: the 513th distinct text starts
  // it afresh.
  if (widths_.size() >= kCapacity) widths_.clear();
  widths_.emplace(std::move(key), w);
  return w;
}

}  // namespace pelmora::tk
