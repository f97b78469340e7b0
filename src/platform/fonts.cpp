#include "platform/fonts.h"

namespace pelmora::platform {

namespace {

struct Glyphs {
  const char *play, *pause, *retry, *close, *folder, *settings, *log, *link, *video, *music, *download;
};

// UTF-8 bytes written out, so the source character set does not matter.
// Segoe Fluent Icons keeps the code points of Segoe MDL2 Assets.
constexpr Glyphs kSegoe = {
    "\xEE\x9D\xA8",  // U+E768 play
    "\xEE\x9D\xA9",  // U+E769 pause
    "\xEE\x9C\xAC",  // U+E72C refresh
    "\xEE\x9C\x91",  // U+E711 cancel
    "\xEE\xA2\xB7",  // U+E8B7 folder
    "\xEE\x9C\x93",  // U+E713 setting
    "\xEE\xA2\xA5",  // U+E8A5 document
    "\xEE\x9C\x9B",  // U+E71B link
    "\xEE\x9C\x94",  // U+E714 video
    "\xEE\xA3\x96",  // U+E8D6 audio
    "\xEE\xA2\x96",  // U+E896 download
};
// FontAwesome 4.7.
constexpr Glyphs kFontAwesome = {
    "\xEF\x81\x8B",  // U+F04B play
    "\xEF\x81\x8C",  // U+F04C pause
    "\xEF\x80\x9E",  // U+F01E repeat
    "\xEF\x80\x8D",  // U+F00D times
    "\xEF\x81\xBB",  // U+F07B folder
    "\xEF\x80\x93",  // U+F013 cog
    "\xEF\x85\x9C",  // U+F15C file-text
    "\xEF\x83\x81",  // U+F0C1 link
    "\xEF\x80\xBD",  // U+F03D video-camera
    "\xEF\x80\x81",  // U+F001 music
    "\xEF\x80\x99",  // U+F019 download
};

#ifdef _WIN32
constexpr const Glyphs& kStart = kSegoe;
#else
constexpr const Glyphs& kStart = kFontAwesome;
#endif

}  // namespace

constinit const char* ICON_PLAY = kStart.play;
constinit const char* ICON_PAUSE = kStart.pause;
constinit const char* ICON_RETRY = kStart.retry;
constinit const char* ICON_CLOSE = kStart.close;
constinit const char* ICON_FOLDER = kStart.folder;
constinit const char* ICON_SETTINGS = kStart.settings;
constinit const char* ICON_LOG = kStart.log;
constinit const char* ICON_LINK = kStart.link;
constinit const char* ICON_VIDEO = kStart.video;
constinit const char* ICON_MUSIC = kStart.music;
constinit const char* ICON_DOWNLOAD = kStart.download;

bool use_icon_family(std::string_view family) {
  const Glyphs* g = nullptr;
  if (family == "Segoe Fluent Icons" || family == "Segoe MDL2 Assets")
    g = &kSegoe;
  else if (family == "FontAwesome")
    g = &kFontAwesome;
  if (!g) return false;
  ICON_PLAY = g->play;
  ICON_PAUSE = g->pause;
  ICON_RETRY = g->retry;
  ICON_CLOSE = g->close;
  ICON_FOLDER = g->folder;
  ICON_SETTINGS = g->settings;
  ICON_LOG = g->log;
  ICON_LINK = g->link;
  ICON_VIDEO = g->video;
  ICON_MUSIC = g->music;
  ICON_DOWNLOAD = g->download;
  return true;
}

}  // namespace pelmora::platform
