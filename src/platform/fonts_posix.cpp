#include "platform/fonts.h"

namespace pelmora::platform {

namespace {

// The Windows families come first, so a system that has them installed looks
// the same; DejaVu ships with practically every Linux desktop.
constexpr const char* kText[] = {"Segoe UI", "Tahoma", "DejaVu Sans"};
constexpr const char* kStrong[] = {"Segoe UI Semibold", "Segoe UI", "Tahoma", "DejaVu Sans"};
constexpr const char* kMono[] = {"Cascadia Mono", "Consolas", "Courier New", "DejaVu Sans Mono"};
constexpr const char* kIcons[] = {"Segoe Fluent Icons", "Segoe MDL2 Assets", "FontAwesome"};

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
  return kText;
}

}  // namespace pelmora::platform
