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
  return kText;
}

// Segoe Fluent Icons / Segoe MDL2 Assets code points (UTF-8 bytes written
// out, so the source character set does not matter).
constinit const char* const ICON_PLAY = "\xEE\x9D\xA8";      // U+E768
constinit const char* const ICON_PAUSE = "\xEE\x9D\xA9";     // U+E769
constinit const char* const ICON_RETRY = "\xEE\x9C\xAC";     // U+E72C
constinit const char* const ICON_CLOSE = "\xEE\x9C\x91";     // U+E711
constinit const char* const ICON_FOLDER = "\xEE\xA2\xB7";    // U+E8B7
constinit const char* const ICON_SETTINGS = "\xEE\x9C\x93";  // U+E713
constinit const char* const ICON_LOG = "\xEE\xA2\xA5";       // U+E8A5
constinit const char* const ICON_LINK = "\xEE\x9C\x9B";      // U+E71B
constinit const char* const ICON_VIDEO = "\xEE\x9C\x94";     // U+E714
constinit const char* const ICON_MUSIC = "\xEE\xA3\x96";     // U+E8D6
constinit const char* const ICON_DOWNLOAD = "\xEE\xA2\x96";  // U+E896

}  // namespace pelmora::platform
