// The program's visual vocabulary: the dark palette, the icon glyphs, and the
// Theme, which knows the display's scale, owns the fonts and every painted
// image, and builds the ttk theme "pelmora" with all widget styles.
//
// Exactly one Theme exists per interpreter. It is made right after the main
// window, before any widget, and lives as long as the interface.
//
// Thread safety: UI thread only, like the interpreter it draws with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts.h"
#include "theme/png.h"
#include "tk/interp.h"
#include "tk/style.h"

namespace pelmora {

// Palette: every colour of the interface.
inline constexpr std::string_view BG = "#232528";              // window background
inline constexpr std::string_view SURFACE = "#2D2F33";         // panels and cards
inline constexpr std::string_view SURFACE_2 = "#373A3E";       // fields and ordinary buttons
inline constexpr std::string_view SURFACE_3 = "#44474C";       // hover fills, progress trough
inline constexpr std::string_view BORDER = "#3A3D41";          // panel and card borders
inline constexpr std::string_view BORDER_STRONG = "#585B61";   // button and field borders
inline constexpr std::string_view TEXT = "#F4F4F5";            // main text
inline constexpr std::string_view TEXT_2 = "#C8CACE";          // secondary text, icon glyphs
inline constexpr std::string_view TEXT_3 = "#ABADB2";          // dim and disabled text
inline constexpr std::string_view ACCENT = "#F5B342";          // accent button, focus, selection
inline constexpr std::string_view ACCENT_HOVER = "#FFC766";    // accent hovered or focused
inline constexpr std::string_view ACCENT_PRESSED = "#DB9A2C";  // accent pressed
inline constexpr std::string_view ON_ACCENT = "#1F1604";       // text on the accent colour
inline constexpr std::string_view SUCCESS = "#57D98B";         // finished job
inline constexpr std::string_view DANGER = "#F47174";          // failed job
inline constexpr std::string_view PROCESS = "#A78BFA";         // post-processing job

// Icon glyphs of the icon font (font_icon and its larger sizes), as UTF-8;
// they are the code points of the icon family the theme picked.
using platform::ICON_CLOSE;
using platform::ICON_DOWNLOAD;
using platform::ICON_FOLDER;
using platform::ICON_LINK;
using platform::ICON_LOG;
using platform::ICON_MUSIC;
using platform::ICON_PAUSE;
using platform::ICON_PLAY;
using platform::ICON_RETRY;
using platform::ICON_SETTINGS;
using platform::ICON_VIDEO;

class Theme {
 public:
  // Builds the theme for the interpreter's main window, at the display's
  // scale (pixels per inch / 96). Throws tk::TclError when Tk refuses a step,
  // pelmora::Error when the interpreter already has a "pelmora" theme.
  explicit Theme(tk::Interp& interp);
  // The same at a given scale, for tests and benchmarks.
  Theme(tk::Interp& interp, double scale);
  Theme(const Theme&) = delete;
  Theme& operator=(const Theme&) = delete;

  tk::Interp& interp;
  const std::string root = ".";  // the Tk main window
  const double scale;            // pixels per inch / 96
  tk::Style style;               // the ttk style database the theme was built in

  // Named Tk fonts (the names are what -font takes).
  std::string font_body;        // text 10 pt: every ttk widget by default
  std::string font_small;       // text 9 pt: small labels, tooltips
  std::string font_strong;      // semibold 10 pt: accent and notice buttons
  std::string font_title;       // semibold 11 pt: section and card titles
  std::string font_heading;     // semibold 15 pt: the program's title
  std::string font_mono;        // fixed-width 9 pt: the log
  std::string font_icon;        // icon font 11 pt: icon buttons
  std::string font_icon_large;  // icon font 22 pt: thumbnail placeholder
  std::string font_icon_huge;   // icon font 34 pt: empty-list icon

  // A length given at 96 dpi, in pixels at this scale: max(1, round(value x
  // scale)) with halves going to the even neighbour.
  int px(double value) const { return px(value, scale); }
  static int px(double value, double scale);

  // A Tk photo image made from a PNG stream; its name is returned. The theme
  // keeps every such image for as long as it lives, whether or not a widget
  // still shows it.
  std::string image(const Bytes& png);
  const std::vector<std::string>& images() const { return _images; }

  // Colours the title bar of a top-level window (Windows only; elsewhere
  // nothing happens). Never fails.
  void style_title_bar(std::string_view window, std::string_view caption = BG) noexcept;
  // A colour string as a Windows COLORREF (0x00BBGGRR).
  static std::uint32_t _colorref(std::string_view color);

 private:
  void _build();
  void _create_fonts();
  void _create_style();
  void _style_containers();
  void _style_labels();
  void _style_buttons();
  void _style_fields();
  void _style_switch();
  void _style_progress();
  void _style_scrollbar();

  // A square nine-part box image with corner squares of radius + 2 pixels and
  // a middle strip px(center) wide; either colour may be absent. With `under`,
  // the box is painted laid on that colour: every pixel opaque.
  std::string _box_image(int radius, const std::optional<std::string_view>& fill,
                         const std::optional<std::string_view>& border = std::nullopt, int center = 12,
                         const std::optional<std::string_view>& under = std::nullopt);
  // An image element stretched as a nine-part image over its whole parcel.
  void _element(std::string_view name, const std::string& normal, const std::vector<tk::StateImage>& states,
                int radius, int inner);

  std::vector<std::string> _images;
};

}  // namespace pelmora
