#include "theme/theme.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/format.h"
#include "platform/title_bar.h"
#include "theme/painter.h"

namespace pelmora {

namespace {

// The display scales a theme is built for: 48 to 768 dpi. Beyond them no
// screen exists, and the painted images would grow without bound.
constexpr double MIN_SCALE = 0.5;
constexpr double MAX_SCALE = 8.0;

// The largest length px gives: the largest size or coordinate of an X11
// window, far beyond any length of the interface at any scale.
constexpr double MAX_PX = 32767;

std::string first_installed(platform::FontChain chain, const std::vector<std::string>& installed) {
  for (const char* family : platform::font_families(chain))
    if (std::find(installed.begin(), installed.end(), family) != installed.end()) return family;
  return "TkDefaultFont";
}

// The window handle in the "0x..." text of `wm frame`; nullopt for anything else.
std::optional<std::uintptr_t> parse_handle(const std::string& text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  std::uintptr_t value = 0;
  const char* first = text.data() + 2;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value, 16);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

// A display that reports a resolution beyond the range is taken at the
// nearest end of it, so that the program still starts.
Theme::Theme(tk::Interp& interp)
    : Theme(interp, [&] {
        const double scale = interp.call("winfo", "fpixels", ".", "1i").to_double() / 96.0;
        return std::isnan(scale) ? 1.0 : std::clamp(scale, MIN_SCALE, MAX_SCALE);
      }()) {}

Theme::Theme(tk::Interp& interp, double scale) : interp(interp), scale(scale), style(interp) {
  if (!(scale >= MIN_SCALE && scale <= MAX_SCALE)) throw Error("display scale out of range");
  _build();
}

void Theme::_build() {
  auto themes = style.theme_names();
  if (std::find(themes.begin(), themes.end(), "pelmora") != themes.end())
    throw Error("the interpreter already has the pelmora theme");
  _create_fonts();
  _create_style();
}

// Clamped before it is rounded, so that the conversion to an integer is
// always defined: NaN gives 1, like every other length below one pixel.
int Theme::px(double value, double scale) {
  const double length = value * scale;
  if (!(length >= 1)) return 1;
  return static_cast<int>(round_half_even(std::min(length, MAX_PX)));
}

std::string Theme::image(const Bytes& png) {
  std::string name =
      interp.call("image", "create", "photo", "-format", "png", "-data", tk::Obj::bytes(png)).str();
  _images.push_back(name);
  return name;
}

void Theme::_create_fonts() {
  const std::vector<std::string> installed = interp.call("font", "families").to_strings();
  const std::string text = first_installed(platform::FontChain::text, installed);
  const std::string strong = first_installed(platform::FontChain::strong, installed);
  const std::string mono = first_installed(platform::FontChain::mono, installed);
  const std::string icons = first_installed(platform::FontChain::icons, installed);
  // The glyphs are code points of one icon font: they follow the family.
  platform::use_icon_family(icons);

  // Tk's default weight and slant: the strong look comes from the family.
  auto create = [&](const char* name, const std::string& family, int points) {
    interp.call("font", "create", name, "-family", family, "-size", points);
    return std::string(name);
  };
  font_body = create("PelmoraBody", text, 10);
  font_small = create("PelmoraSmall", text, 9);
  font_strong = create("PelmoraStrong", strong, 10);
  font_title = create("PelmoraTitle", strong, 11);
  font_heading = create("PelmoraHeading", strong, 15);
  font_mono = create("PelmoraMono", mono, 9);
  font_icon = create("PelmoraIcon", icons, 11);
  font_icon_large = create("PelmoraIconLarge", icons, 22);
  font_icon_huge = create("PelmoraIconHuge", icons, 34);

  for (const char* standard : {"TkDefaultFont", "TkTextFont", "TkMenuFont"})
    interp.call("font", "configure", standard, "-family", text, "-size", 10);
  // The classes whose default is one of Tk's own fonts take the body font,
  // the same face and size, from the option database: every font Tk opens
  // costs a search of the font configuration of its own, and a text widget
  // would open Tk's fixed font only to be given another at once.
  for (const char* pattern : {"*TEntry.font", "*TCombobox.font", "*Menu.font", "*Text.font"})
    interp.call("option", "add", pattern, font_body);
}

void Theme::style_title_bar(std::string_view window, std::string_view caption) noexcept {
  try {
    std::optional<std::uintptr_t> handle = parse_handle(interp.call("wm", "frame", window).str());
    if (!handle) return;
    platform::style_title_bar(*handle, _colorref(caption), _colorref(TEXT));
  } catch (...) {
    // Optional decoration: a window that cannot be asked keeps its default look.
  }
}

std::uint32_t Theme::_colorref(std::string_view color) {
  Rgb c = rgb_of(color);
  return static_cast<std::uint32_t>(c.r) | (static_cast<std::uint32_t>(c.g) << 8) |
         (static_cast<std::uint32_t>(c.b) << 16);
}

}  // namespace pelmora
