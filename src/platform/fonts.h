// The fonts the interface draws with: which families to try for each kind of
// text, and the icon glyphs of the icon font.
//
// Windows has the Segoe families and the Segoe icon fonts; other systems try
// the same families first and then fall back to DejaVu for text and to
// FontAwesome 4 for icons, whose glyphs show the same things at other code
// points.
//
// Thread safety: the tables are constant; any thread may read them.
#pragma once

#include <span>

namespace pelmora::platform {

enum class FontChain {
  text,    // body text
  strong,  // semibold text: buttons, titles
  mono,    // fixed-width text: the log
  icons,   // the icon font
};

// The families to try for a chain, most preferred first (exact Tk family names).
std::span<const char* const> font_families(FontChain chain);

// Icon glyphs: each the UTF-8 text of one character of the icon font.
extern const char* const ICON_PLAY;      // start a stopped or finished job
extern const char* const ICON_PAUSE;     // pause a queued or running job
extern const char* const ICON_RETRY;     // retry a failed job
extern const char* const ICON_CLOSE;     // remove a job
extern const char* const ICON_FOLDER;    // show in folder
extern const char* const ICON_SETTINGS;  // settings
extern const char* const ICON_LOG;       // log
extern const char* const ICON_LINK;      // link input
extern const char* const ICON_VIDEO;     // video placeholder
extern const char* const ICON_MUSIC;     // audio placeholder
extern const char* const ICON_DOWNLOAD;  // empty list

}  // namespace pelmora::platform
