// The theme under the real Tk: it builds, chooses its fonts, keeps its
// images, and leaves title bars alone where there is nothing to colour.
#include "theme/theme.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "support/support.h"
#include "theme/logo.h"
#include "tk/interp.h"

namespace pelmora {
namespace {

std::string first_installed(platform::FontChain chain, const std::vector<std::string>& installed) {
  for (const char* family : platform::font_families(chain))
    if (std::find(installed.begin(), installed.end(), family) != installed.end()) return family;
  return "TkDefaultFont";
}

TEST(Theme, BuildsAtTheDisplayScale) {
  tk::Interp tk;
  const double ppi = tk.call("winfo", "fpixels", ".", "1i").to_double();
  Theme theme(tk);
  EXPECT_DOUBLE_EQ(theme.scale, ppi / 96.0);
  EXPECT_NEAR(theme.scale, 1.0, 0.01);  // the test display runs at 96 dpi
  EXPECT_EQ(tk.call("ttk::style", "theme", "use").str(), "pelmora");
  EXPECT_EQ(theme.style.lookup(".", "-background").str(), BG);
  EXPECT_EQ(theme.root, ".");
}

TEST(Theme, BuildsOncePerInterpreter) {
  tk::Interp tk;
  Theme theme(tk, 1.0);
  EXPECT_THROW(Theme(tk, 1.0), Error);
  EXPECT_THROW(Theme(tk, 0.0), Error);
}

// Scales of 48 to 768 dpi: beyond them no screen exists, and the painted
// images would grow without bound.
TEST(Theme, RejectsScalesThatNoScreenHas) {
  tk::Interp tk;
  for (double scale : {0.49, 8.01, 1e300, -1.0, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(Theme(tk, scale), Error) << scale;
  Theme theme(tk, 8.0);
  EXPECT_EQ(theme.px(10), 80);
}

TEST(Theme, FontsComeFromTheFirstInstalledFamilyOfEachChain) {
  tk::Interp tk;
  const auto standard_before = tk.call("font", "configure", "TkMenuFont").to_strings();
  Theme theme(tk, 1.0);
  const auto installed = tk.call("font", "families").to_strings();
  const std::string text = first_installed(platform::FontChain::text, installed);
  const std::string strong = first_installed(platform::FontChain::strong, installed);
  const std::string mono = first_installed(platform::FontChain::mono, installed);
  const std::string icons = first_installed(platform::FontChain::icons, installed);
#ifdef _WIN32
  if (test::running_under_wine()) {
    // Wine offers the build machine's own fonts (DejaVu, FontAwesome) and
    // none of the Windows families the chains name.
    EXPECT_EQ(text, "TkDefaultFont");
    EXPECT_EQ(icons, "TkDefaultFont");
  } else {
    EXPECT_EQ(text, "Segoe UI");
    EXPECT_NE(icons, "TkDefaultFont");
  }
#else
  // This machine has DejaVu and FontAwesome and no Windows fonts.
  EXPECT_EQ(text, "DejaVu Sans");
  EXPECT_EQ(icons, "FontAwesome");
#endif

  const struct {
    const std::string& font;
    const std::string& family;
    int size;
  } fonts[] = {
      {theme.font_body, text, 10},    {theme.font_small, text, 9},        {theme.font_strong, strong, 10},
      {theme.font_title, strong, 11}, {theme.font_heading, strong, 15},   {theme.font_mono, mono, 9},
      {theme.font_icon, icons, 11},   {theme.font_icon_large, icons, 22}, {theme.font_icon_huge, icons, 34},
  };
  for (const auto& f : fonts) {
    EXPECT_EQ(tk.call("font", "configure", f.font, "-family").str(), f.family) << f.font;
    EXPECT_EQ(tk.call("font", "configure", f.font, "-size").to_int(), f.size) << f.font;
    EXPECT_EQ(tk.call("font", "configure", f.font, "-weight").str(), "normal") << f.font;
    EXPECT_EQ(tk.call("font", "configure", f.font, "-slant").str(), "roman") << f.font;
  }
  // The nine fonts are distinct named fonts.
  std::vector<std::string> names;
  for (const auto& f : fonts) names.push_back(f.font);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());

  for (const char* standard : {"TkDefaultFont", "TkTextFont", "TkMenuFont"}) {
    EXPECT_EQ(tk.call("font", "configure", standard, "-family").str(), text) << standard;
    EXPECT_EQ(tk.call("font", "configure", standard, "-size").to_int(), 10) << standard;
  }
  // Only family and size change.
  auto after = tk.call("font", "configure", "TkMenuFont").to_strings();
  for (std::size_t i = 0; i + 1 < after.size(); i += 2) {
    if (after[i] == "-family" || after[i] == "-size") continue;
    EXPECT_EQ(after[i + 1], standard_before[i + 1]) << after[i];
  }
}

TEST(Theme, IconGlyphsRenderInTheIconFont) {
  tk::Interp tk;
  Theme theme(tk, 1.0);
  // The icon font resolves to the installed icon family and every glyph has
  // a width in it (the gallery screenshot shows what they look like).
  for (const char* icon : {ICON_PLAY, ICON_PAUSE, ICON_RETRY, ICON_CLOSE, ICON_FOLDER, ICON_SETTINGS,
                           ICON_LOG, ICON_LINK, ICON_VIDEO, ICON_MUSIC, ICON_DOWNLOAD}) {
    EXPECT_GT(tk.call("font", "measure", theme.font_icon, icon).to_int(), 0);
  }
#ifdef _WIN32
  // Wine has no icon font; its fallback draws boxes (see the gallery).
  if (!test::running_under_wine()) {
    EXPECT_THAT(tk.call("font", "actual", theme.font_icon, "-family").str(),
                testing::AnyOf("Segoe Fluent Icons", "Segoe MDL2 Assets"));
  }
#else
  EXPECT_EQ(tk.call("font", "actual", theme.font_icon, "-family").str(), "FontAwesome");
#endif
}

TEST(Theme, ImagesOutliveTheWidgetsThatShowThem) {
  tk::Interp tk;
  Theme theme(tk, 1.0);
  const std::vector<std::string> built = theme.images();
  ASSERT_FALSE(built.empty());
  const std::string logo = theme.image(paint_logo(32));
  EXPECT_EQ(theme.images().back(), logo);

  // Widgets of every kind the styles draw, shown and then destroyed.
  tk.call("ttk::label", ".logo", "-image", logo);
  int n = 0;
  for (const char* style :
       {"TButton", "Accent.TButton", "Icon.TButton", "Panel.TFrame", "CardSelected.TFrame", "Input.TFrame",
        "TEntry", "TCombobox", "TCheckbutton", "Horizontal.TProgressbar", "Total.Horizontal.TProgressbar",
        "Vertical.TScrollbar"}) {
    std::string kind = std::string(style).ends_with("TButton")        ? "ttk::button"
                       : std::string(style).ends_with("TFrame")       ? "ttk::frame"
                       : std::string(style) == "TEntry"               ? "ttk::entry"
                       : std::string(style) == "TCombobox"            ? "ttk::combobox"
                       : std::string(style) == "TCheckbutton"         ? "ttk::checkbutton"
                       : std::string(style).ends_with("TProgressbar") ? "ttk::progressbar"
                                                                      : "ttk::scrollbar";
    std::string path = ".w" + std::to_string(n++);
    tk.call(kind, path, "-style", style);
    tk.call("pack", path);
  }
  tk.call("pack", ".logo");
  tk.update();
  for (const std::string& w : tk.call("winfo", "children", ".").to_strings()) tk.call("destroy", w);
  tk.update();

  const auto names = tk.call("image", "names").to_strings();
  for (const std::string& image : theme.images()) {
    EXPECT_NE(std::find(names.begin(), names.end(), image), names.end()) << image;
    EXPECT_EQ(tk.call("image", "type", image).str(), "photo");
    EXPECT_GT(tk.call("image", "width", image).to_int(), 0) << image;
  }
  // No widget shows the logo any more; it is still there.
  EXPECT_FALSE(tk.call("image", "inuse", logo).to_bool());
  EXPECT_EQ(tk.call("image", "width", logo).to_int(), 32);
  // A new widget still draws with them.
  tk.call("ttk::button", ".again", "-text", "Снова");
  tk.call("pack", ".again");
  tk.update();
  EXPECT_GT(tk.call("winfo", "reqheight", ".again").to_int(), 0);
}

// On X11 nothing is done. In the Windows build under Wine the calls reach
// Wine's stub of DwmSetWindowAttribute, which must do no harm either (which
// attributes are set: platform/title_bar_win32_test).
TEST(Theme, TitleBarIsLeftAloneOnX11) {
  tk::Interp tk;
  Theme theme(tk, 1.0);
  tk.call("toplevel", ".dialog");
  tk.update();
  const std::string title_before = tk.call("wm", "title", ".dialog").str();
  theme.style_title_bar(".dialog", SURFACE);
  theme.style_title_bar(".");
  theme.style_title_bar(".missing");  // no such window: nothing happens, nothing is raised
  theme.style_title_bar(".dialog", "not a colour");
  EXPECT_EQ(tk.call("wm", "title", ".dialog").str(), title_before);
  EXPECT_TRUE(tk.window_exists(".dialog"));
}

}  // namespace
}  // namespace pelmora
