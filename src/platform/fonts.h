// The fonts the interface draws with: which families to try for each kind of
// text, and the icon glyphs of the icon font.
//
// Windows has the Segoe families and the Segoe icon fonts; other systems try
// the same families first and then fall back to DejaVu for text and to
// FontAwesome 4 for icons, whose glyphs show the same things at other code
// points. The ICON_* glyphs follow the icon family the theme picked.
//
// Thread safety: the family tables are constant. The glyphs change only in
// use_icon_family, which the theme calls on the UI thread before any widget
// exists; only the UI thread reads them.
#pragma once

#include <span>
#include <string_view>

namespace pelmora::platform {

enum class FontChain {
  text,    // body text
  strong,  // semibold text: buttons, titles
  mono,    // fixed-width text: the log
  icons,   // the icon font
};

// The families to try for a chain, most preferred first (exact Tk family names).
std::span<const char* const> font_families(FontChain chain);

// Icon glyphs: each the UTF-8 text of one character of the icon font. At
// start they are those of the system's first icon family (Segoe on Windows,
// FontAwesome elsewhere).
extern const char* ICON_PLAY;      // start a stopped or finished job
extern const char* ICON_PAUSE;     // pause a queued or running job
extern const char* ICON_RETRY;     // retry a failed job
extern const char* ICON_CLOSE;     // remove a job
extern const char* ICON_FOLDER;    // show in folder
extern const char* ICON_SETTINGS;  // settings
extern const char* ICON_LOG;       // log
extern const char* ICON_LINK;      // link input
extern const char* ICON_VIDEO;     // video placeholder
extern const char* ICON_MUSIC;     // audio placeholder
extern const char* ICON_DOWNLOAD;  // empty list

// Points the ICON_* glyphs at the code points of `family`: the Segoe ones
// for "Segoe Fluent Icons" and "Segoe MDL2 Assets", FontAwesome's for
// "FontAwesome". Any other family (no icon font installed) leaves them as
// they are. Returns whether the family is one of the three.
bool use_icon_family(std::string_view family);

}  // namespace pelmora::platform
