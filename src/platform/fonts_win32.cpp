/*
 * Picks the Windows font families for a kind of text, as spans over constant arrays that outlive
 * every caller.
 */
#include "platform/fonts.h"

namespace pelmora::platform {

namespace {

constexpr const char* kText[] = {"Segoe UI", "Tahoma"};
constexpr const char* kStrong[] = {"Segoe UI Semibold", "Segoe UI", "Tahoma"};
constexpr const char* kMono[] = {"Cascadia Mono", "Consolas", "Courier New"};
constexpr const char* kIcons[] = {"Segoe Fluent Icons", "Segoe MDL2 Assets"};

}  // namespace

std::span<const char* const> font_families(FontChain chain) {
  switch (chain) {
    case FontChain::text:
      return kText;
    case FontChain::strong:
      return kStrong;
    case FontChain::mono:
      return kMono;
    case FontChain::icons:
      return kIcons;
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return kText;
}

}  // namespace pelmora::platform
