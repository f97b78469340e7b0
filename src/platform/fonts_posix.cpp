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

// FontAwesome 4.7 code points (UTF-8 bytes written out, so the source
// character set does not matter).
constinit const char* const ICON_PLAY = "\xEF\x81\x8B";      // U+F04B play
constinit const char* const ICON_PAUSE = "\xEF\x81\x8C";     // U+F04C pause
constinit const char* const ICON_RETRY = "\xEF\x80\x9E";     // U+F01E repeat
constinit const char* const ICON_CLOSE = "\xEF\x80\x8D";     // U+F00D times
constinit const char* const ICON_FOLDER = "\xEF\x81\xBB";    // U+F07B folder
constinit const char* const ICON_SETTINGS = "\xEF\x80\x93";  // U+F013 cog
constinit const char* const ICON_LOG = "\xEF\x85\x9C";       // U+F15C file-text
constinit const char* const ICON_LINK = "\xEF\x83\x81";      // U+F0C1 link
constinit const char* const ICON_VIDEO = "\xEF\x80\xBD";     // U+F03D video-camera
constinit const char* const ICON_MUSIC = "\xEF\x80\x81";     // U+F001 music
constinit const char* const ICON_DOWNLOAD = "\xEF\x80\x99";  // U+F019 download

}  // namespace pelmora::platform
