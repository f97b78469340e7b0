// The eliding label under the real Tk: what it shows for a text and a width,
// when it re-elides and when it leaves the label alone, and that it never
// cuts a character apart or reads a text as anything but text.
#include "widgets/elided_label.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "support/gui_wait.h"
#include "support/hostile_texts.h"
#include "support/support.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/text_measure.h"
#include "tk/window.h"

namespace pelmora {
namespace {

// The same constant the label appends, so expected texts are built from it instead of a second
// spelling. Its size() is in bytes, which is what the substr arithmetic further down needs.
const std::string kEllipsis(ELLIPSIS);

// Google Test builds a new fixture for each test, so each one gets its own interpreter and
// windows. Member order matters: theme and root are constructed from tk, so tk must be declared
// first and is destroyed last.
class ElidedLabelTest : public ::testing::Test {
 protected:
  tk::Interp tk;
  Theme theme{tk};
  tk::Window root{tk, "."};

  void SetUp() override {
    root.wm_geometry("900x200+0+0");
    // Processes the pending events, so the geometry request is handled before the test body
    // creates its label.
    tk.update();
  }

  // Expected widths are computed from the theme's real font on the current display, never
  // hard-coded, so the cases hold whatever font the machine provides.
  int measure(std::string_view text) {
    return static_cast<int>(tk.call("font", "measure", theme.font_body, "-displayof", ".", text).to_int());
  }
  // Lays the label out `width` pixels wide (and `height` high) and waits
  // until it has seen the new size.
  void lay_out(const ElidedLabel& label, int width, int height = 24) {
    // place imposes the size given here, whatever size the label itself requests, so a test
    // controls the width to the pixel.
    tk.call("place", label.path(), "-x", 0, "-y", 0, "-width", width, "-height", height);
    // The new size only arrives through the event loop. A failed ASSERT leaves just this helper,
    // not the calling test, which then goes on to its own expectations.
    ASSERT_TRUE(test::wait_until(
        tk, [&] { return label.window().width() == width && label.window().height() == height; }));
    test::settle(tk);
  }
  // Reads what the widget displays, which differs from full_text() once the label has elided.
  std::string shown(const ElidedLabel& label) { return label.window().cget("-text").str(); }
};

TEST_F(ElidedLabelTest, ShowsWhatFitsItsWidth) {
  // The run of four spaces is deliberate: it lets a cut fall next to or inside white space, which
  // must not remain before the ellipsis.
  const std::string text = "alpha    beta gamma delta";
  struct Case {
    const char* name;
    int width;
    std::string expected;
  };
  // The boundary cases come in pairs. At exactly the width of "alpha    beta gamma d…" the "d" is
  // kept; one pixel less drops it together with the space before it. The ellipsis is the minimum,
  // shown even where it does not fit. Width 1 is the exception that shows the whole text, because
  // Tk reports 1 for a window that has not been laid out.
  const Case cases[] = {
      {"exact_fit", measure(text), text},
      {"wider", measure(text) + 40, text},
      {"one_pixel_short_of_next_letter", measure("alpha    beta gamma d" + kEllipsis) - 1,
       "alpha    beta gamma" + kEllipsis},
      {"next_letter_exactly", measure("alpha    beta gamma d" + kEllipsis),
       "alpha    beta gamma d" + kEllipsis},
      {"cut_just_after_spaces", measure("alpha    b" + kEllipsis) - 1, "alpha" + kEllipsis},
      {"cut_inside_spaces", measure("alpha" + kEllipsis), "alpha" + kEllipsis},
      {"ellipsis_exactly", measure(kEllipsis), kEllipsis},
      {"narrower_than_ellipsis", measure(kEllipsis) - 1, kEllipsis},
      {"two_pixels", 2, kEllipsis},
      {"one_pixel", 1, text},
  };
  // One label goes through all the widths, so each result has to come from the stored full text
  // and not from the previously shortened one.
  ElidedLabel label(root, "label", theme.font_body, text);
  for (const Case& c : cases) {
    lay_out(label, c.width);
    EXPECT_EQ(shown(label), c.expected) << c.name << " at " << c.width;
    EXPECT_EQ(label.full_text(), text);
  }
}

TEST_F(ElidedLabelTest, ShowsTheWholeTextUntilLaidOut) {
  const std::string text(300, 'x');
  // The label is never given to a geometry manager, so it keeps Tk's initial width of 1 and
  // nothing is cut.
  ElidedLabel label(root, "label", theme.font_body, text);
  test::settle(tk);
  EXPECT_EQ(shown(label), text);
}

TEST_F(ElidedLabelTest, AsksForTheSameWidthWhateverItsText) {
  ElidedLabel short_label(root, "short", theme.font_body, "a");
  ElidedLabel long_label(root, "long", theme.font_body, std::string(200, 'W'));
  // If the requested width followed the text, a new text could make a geometry manager resize the
  // label, and the layout would depend on its content.
  EXPECT_EQ(short_label.window().reqwidth(), long_label.window().reqwidth());
  EXPECT_EQ(long_label.window().cget("-font").str(), theme.font_body);
}

TEST_F(ElidedLabelTest, WideningShowsMoreOfTheFullTextAgain) {
  const std::string text = "one two three four five six";
  ElidedLabel label(root, "label", theme.font_body, text);
  lay_out(label, measure("one" + kEllipsis));
  EXPECT_EQ(shown(label), "one" + kEllipsis);
  lay_out(label, measure("one two three" + kEllipsis));
  EXPECT_EQ(shown(label), "one two three" + kEllipsis);
  lay_out(label, measure(text));
  EXPECT_EQ(shown(label), text);
}

TEST_F(ElidedLabelTest, NewTextIsElidedToTheCurrentWidth) {
  ElidedLabel label(root, "label", theme.font_body, "short");
  lay_out(label, measure("first second" + kEllipsis));
  EXPECT_EQ(shown(label), "short");
  label.set_text("first second third");
  // There is no event loop run between set_text and this check, so the new text has to be elided
  // before set_text returns.
  EXPECT_EQ(shown(label), "first second" + kEllipsis);
  EXPECT_EQ(label.full_text(), "first second third");
}

// The label's -text is changed behind its back: whatever does not re-elide
// leaves that text alone.
TEST_F(ElidedLabelTest, SameTextAndHeightOnlyResizeLeaveTheLabelAlone) {
  const std::string text = "a text long enough to be cut at this width";
  ElidedLabel label(root, "label", theme.font_body, text);
  lay_out(label, 120, 24);
  const std::string elided = shown(label);
  // Without a real cut, the later checks could not tell an elided text from the full one.
  ASSERT_NE(elided, text);

  label.window().configure({{"-text", "untouched"}});
  label.set_text(text);
  test::settle(tk);
  EXPECT_EQ(shown(label), "untouched");

  // Only the height changes, from 24 to 60. lay_out waits until the label has that size, so the
  // resize has been delivered by the time the text is checked.
  lay_out(label, 120, 60);
  EXPECT_EQ(shown(label), "untouched");

  // One pixel of extra width is enough to re-elide, which overwrites the planted text even if the
  // cut stays where it was.
  lay_out(label, 121, 60);
  EXPECT_NE(shown(label), "untouched");

  label.window().configure({{"-text", "untouched"}});
  label.set_text(text + "!");
  EXPECT_EQ(shown(label), elided);
}

// A text as its character clusters: a cut may fall only between two of them.
struct ClusterCase {
  const char* name;
  // Joined in order, the strings give the full text, and their byte sizes give the permitted cuts.
  // The first three entries of "combining_marks" are 3, 3 and 5 bytes long, so its cuts start 0,
  // 3, 6, 11.
  std::vector<std::string> clusters;
};

const ClusterCase kClusterCases[] = {
    {"combining_marks",
     {"e\xCC\x81", "a\xCC\x88", "o\xCC\x82\xCC\xA3", " ", "n\xCC\x83", "u\xCC\x8A", "c\xCC\xA7", "e\xCC\x81",
      "i\xCC\x88"}},
    {"outside_bmp",
     {"\xF0\x9F\x98\x80", "\xF0\x9D\x84\x9E", "a", "\xF0\x9F\x98\xBA", " ", "\xF0\x9F\x98\x80",
      "\xF0\x9D\x84\x9E", "\xF0\x9F\x98\x80"}},
    {"emoji_sequences",
     {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "x",
      "\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA", "y", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "z",
      "\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA"}},
    {"hebrew_rtl",
     {"\xD7\xA9\xD6\xB8\xD7\x81", "\xD7\x9C", "\xD7\x95\xD6\xB9", "\xD7\x9D", " ", "\xD7\xA2", "\xD7\x95",
      "\xD7\x9C", "\xD7\x9D", " ", "a", "b", "c"}},
    {"arabic_rtl",
     {"\xD9\x85", "\xD8\xB1", "\xD8\xAD", "\xD8\xA8", "\xD8\xA7", " ", "\xD8\xA8\xD9\x90", "\xD8\xA7",
      "\xD9\x84", "\xD8\xB9", "\xD8\xA7", "\xD9\x84", "\xD9\x85"}},
    {"cyrillic",
     {"\xD0\x9F", "\xD1\x80", "\xD0\xB8", "\xD0\xB2", "\xD0\xB5", "\xD1\x82", " ", "\xD0\xBC", "\xD0\xB8",
      "\xD1\x80", "\xD0\xB9\xCC\x86"}},
};

// Checks that `result` is the whole text, or whole clusters (without white
// space at their end) followed by "…", and the longest such that fits.
void expect_whole_clusters(const ClusterCase& c, int width, const std::string& result,
                           const std::function<int(std::string_view)>& measure) {
  const std::string text = std::accumulate(c.clusters.begin(), c.clusters.end(), std::string());
  SCOPED_TRACE(std::string(c.name) + " at width " + std::to_string(width));
  // The uncut text is right only if it fits, or at widths up to 1, where nothing is elided.
  if (result == text) {
    EXPECT_TRUE(width <= 1 || measure(text) <= width);
    return;
  }
  // Must be an ASSERT: the subtraction below would wrap around for a result shorter than the
  // ellipsis.
  ASSERT_TRUE(result.ends_with(kEllipsis)) << result;
  const std::string kept = result.substr(0, result.size() - kEllipsis.size());
  ASSERT_EQ(text.substr(0, kept.size()), kept);
  std::vector<std::size_t> cuts{0};
  for (const std::string& cluster : c.clusters) cuts.push_back(cuts.back() + cluster.size());
  // The index found equals the number of clusters kept. A length that is no boundary gives
  // cuts.size(), which the next line rejects.
  std::size_t at = std::find(cuts.begin(), cuts.end(), kept.size()) - cuts.begin();
  ASSERT_LT(at, cuts.size()) << "cut inside a cluster: " << result;
  EXPECT_FALSE(kept.ends_with(" "));
  EXPECT_TRUE(measure(result) <= width || kept.empty());
  // The next whole cluster that is not white space no longer fits.
  std::size_t next = at;
  while (next < c.clusters.size() && c.clusters[next] == " ") ++next;
  // Spaces are skipped because they would be trimmed again, so only the next visible cluster
  // proves that the cut was not too early. If none is left, there is nothing to compare.
  if (next < c.clusters.size()) {
    EXPECT_GT(measure(text.substr(0, cuts[next + 1]) + kEllipsis), width) << "more would fit: " << result;
  }
}

TEST_F(ElidedLabelTest, CutsOnlyBetweenWholeCharacters) {
  tk::TextMeasure measurer(tk, theme.font_body);
  // This local function hides the fixture's measure(), so elide_text and the checker use the same
  // measurements.
  auto measure = [&](std::string_view s) { return measurer.width(s); };
  for (const ClusterCase& c : kClusterCases) {
    const std::string text = std::accumulate(c.clusters.begin(), c.clusters.end(), std::string());
    const int full = measure(text);
    // Runs through every pixel width, from 0 and 1, where the text stays whole, to one past the
    // full width. It calls elide_text directly; the widget below is tried at only three widths,
    // since each needs a layout.
    for (int width = 0; width <= full + 1; ++width)
      expect_whole_clusters(c, width, elide_text(text, width, measure), measure);

    // The label itself shows the same.
    ElidedLabel label(root, "label", theme.font_body, text);
    for (int width : {full / 3, full / 2, full - 1}) {
      lay_out(label, width);
      expect_whole_clusters(c, width, shown(label), measure);
    }
  }
}

TEST(ElideText, CountsCharactersNotBytes) {
  // Every character is 10 pixels wide, the ellipsis included.
  auto measure = [](std::string_view s) {
    int n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes, so a two-byte Cyrillic letter adds
    // 1, as does a stray 0xFF.
    for (unsigned char b : s) n += (b & 0xC0) != 0x80;
    return n * 10;
  };
  struct Case {
    const char* name;
    std::string text;
    int width;
    std::string expected;
  };
  // For "latin" at 40, "abc…" is 4 characters and fits, while "abcd…" needs 50. In
  // "trailing_unicode_spaces", five characters and the ellipsis fill 60, but the last three are
  // white space and are trimmed, leaving "ab…". The literal with invalid bytes is split because
  // "b" would otherwise be read as another hex digit of the escape.
  const Case cases[] = {
      {"latin", "abcdef", 40, "abc" + kEllipsis},
      {"cyrillic", "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4", 30, "\xD0\xB0\xD0\xB1" + kEllipsis},
      {"outside_bmp", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82", 20, "\xF0\x9F\x98\x80" + kEllipsis},
      {"trailing_unicode_spaces", "ab\xE2\x80\x83\xC2\xA0\tcd", 60, "ab" + kEllipsis},
      {"space_inside_kept", "a b c d", 50, "a b" + kEllipsis},
      {"nothing_fits", "abc", 5, kEllipsis},
      {"only_spaces_before", "   abc", 30, kEllipsis},
      {"width_zero", "abcdef", 0, "abcdef"},
      {"width_one", "abcdef", 1, "abcdef"},
      {"empty", "", 5, ""},
      {"invalid_utf8_bytes",
       "a\xFF\xFE"
       "bcd",
       40, "a\xFF\xFE" + kEllipsis},
  };
  for (const Case& c : cases) EXPECT_EQ(elide_text(c.text, c.width, measure), c.expected) << c.name;
}

TEST_F(ElidedLabelTest, ShowsHostileTextsLiterally) {
  test::TempDir dir;
  // Texts containing MARKER get this path put in. The file does not exist beforehand, so its
  // presence at the end would mean that a text was run as a command.
  const std::string marker = (dir / "ran").string();
  ElidedLabel label(root, "label", theme.font_body);
  tk::TextMeasure measurer(tk, theme.font_body);
  for (const auto& [name, raw] : test::kHostileTexts) {
    std::string text = raw;
    if (auto at = text.find("MARKER"); at != std::string::npos) text.replace(at, 6, marker);
    lay_out(label, 890);
    label.set_text(text);
    // A text may be wider than 890 pixels, so the expectation comes from elide_text; those that
    // fit must also appear unchanged.
    EXPECT_EQ(shown(label), elide_text(text, 890, [&](std::string_view s) { return measurer.width(s); }))
        << name;
    if (measure(text) <= 890) {
      EXPECT_EQ(shown(label), text) << name;
    }
    EXPECT_EQ(label.full_text(), text) << name;
    lay_out(label, 60);
    const std::string cut = shown(label);
    // A text that is shown whole at 60 pixels has no ellipsis to check. Otherwise the part before
    // it must match the original byte for byte, with nothing escaped or substituted.
    if (cut != text) {
      ASSERT_TRUE(cut.ends_with(kEllipsis)) << name;
      EXPECT_EQ(text.substr(0, cut.size() - kEllipsis.size()), cut.substr(0, cut.size() - kEllipsis.size()))
          << name;
    }
  }
  // Lets pending events run first, so that a delayed effect of a text would show in the two checks
  // below.
  test::settle(tk);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(tk.var_exists("::pwned"));
}

}  // namespace
}  // namespace pelmora
