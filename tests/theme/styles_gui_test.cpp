// The widget styles as Tk reads them back: layouts, options, state maps and
// elements, then what each state actually draws on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "support/display.h"
#include "support/support.h"
#include "theme/theme.h"
#include "tk/interp.h"

namespace pelmora {
namespace {

using tk::Obj;

// A layout in a canonical text form: options sorted, sticky letters sorted,
// so "nsew" and Tk's "nswe" compare equal.
std::string canonical_layout(const Obj& layout) {
  // Tk writes a layout as one flat list: an element name, then its option and value pairs, then
  // the next sibling's name. The index walks that list once, taking a name in the outer loop and
  // its pairs in the inner one. An empty list gives an empty string.
  std::vector<Obj> items = layout.to_list();
  std::string out;
  std::size_t i = 0;
  while (i < items.size()) {
    std::string element = items[i++].str();
    std::map<std::string, std::string> options;
    // A leading dash is what tells an option from the next element's name. The test of i + 1 keeps
    // the value's index in range; a dashed item at the very end has no value and is taken as an
    // element name by the outer loop.
    while (i + 1 < items.size() && items[i].str().starts_with("-")) {
      std::string name = items[i].str();
      std::string value;
      // A child layout has the same list form, so it is put through this function too; the
      // parentheses keep a child apart from a sibling that follows its parent.
      if (name == "-children") {
        value = "(" + canonical_layout(items[i + 1]) + ")";
      } else {
        value = items[i + 1].str();
        // Sorting turns both "nsew" and "nswe" into "ensw". Other values are compared exactly as
        // written.
        if (name == "-sticky") std::sort(value.begin(), value.end());
      }
      // The map puts the options in name order, so the order Tk reports them in does not matter. A
      // repeated option keeps its last value.
      options[name] = value;
      i += 2;
    }
    // For example "pelmora.trough -sticky nsew -children {pelmora.pbar -side left -sticky ns}"
    // becomes "pelmora.trough[-children=(pelmora.pbar[-side=left;-sticky=ns;]);-sticky=ensw;]".
    // The order of sibling elements is kept, because in a Tk layout it decides which element takes
    // its space first.
    out += element + "[";
    for (const auto& [k, v] : options) out += k + "=" + v + ";";
    out += "]";
  }
  return out;
}

// Turns Tk's flat "name value name value" list into a map, so that two tables compare equal
// whatever order the options come in. A last name without a value is dropped, and a repeated name
// keeps its last value.
std::map<std::string, std::string> as_dict(const Obj& obj) {
  std::vector<std::string> items = obj.to_strings();
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) out[items[i]] = items[i + 1];
  return out;
}

// The tests of this suite share one interpreter and one theme, both made once. Widgets are removed
// after each test, but styles, layouts and images that a test adds stay in the interpreter, so
// their names must not clash with those of another test.
class Styles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tk_ = new tk::Interp();
    // The theme is built on the interpreter, so the interpreter is made first and deleted last.
    theme_ = new Theme(*tk_, 1.0);
  }
  static void TearDownTestSuite() {
    delete theme_;
    delete tk_;
  }
  void TearDown() override {
    // Destroying a child of the main window also destroys everything inside it, so going through
    // the top level is enough. The main window itself must stay: destroying it would end the Tk
    // application that the next test uses.
    for (const std::string& w : tk_->call("winfo", "children", ".").to_strings()) tk_->call("destroy", w);
  }
  static tk::Interp* tk_;
  static Theme* theme_;
};
tk::Interp* Styles::tk_ = nullptr;
Theme* Styles::theme_ = nullptr;

// A function despite its constant-like name. The button styles differ only in the box element on
// the outside; the padding and label inside are the same.
const std::string kButtonLayout(const std::string& box) {
  return box + " -sticky nsew -children {Button.padding -sticky nsew -children {Button.label -sticky nsew}}";
}
// The bar is a child of the trough, held to its left end and stretched only in height, so its
// length is free to follow the progress value.
const std::string kBarLayout(const std::string& bar, const std::string& trough = "pelmora.trough") {
  return trough + " -sticky nsew -children {" + bar + " -side left -sticky ns}";
}
const std::string kScrollLayout = "pelmora.vtrough -sticky ns -children {pelmora.thumb -expand 1 -sticky ns}";

TEST_F(Styles, LayoutsAreTheTrees) {
  // The trees are written as Tk layout text. A missing, extra or misplaced element fails, while
  // the order of an element's options does not count.
  const std::pair<const char*, std::string> layouts[] = {
      {"Panel.TFrame", "pelmora.panel -sticky nsew"},
      {"Card.TFrame", "pelmora.panel -sticky nsew"},
      {"CardSelected.TFrame", "pelmora.cardselected -sticky nsew"},
      {"Input.TFrame", "pelmora.input -sticky nsew"},
      {"InputFocus.TFrame", "pelmora.inputfocus -sticky nsew"},
      {"TButton", kButtonLayout("pelmora.button")},
      {"Panel.TButton", kButtonLayout("panel.button")},
      {"Accent.TButton", kButtonLayout("pelmora.accent")},
      {"Notice.TButton", kButtonLayout("pelmora.notice")},
      {"Icon.TButton", kButtonLayout("pelmora.ghost")},
      {"CardIcon.TButton", kButtonLayout("pelmora.ghost")},
      {"TEntry",
       "pelmora.entryfield -sticky nsew -children {Entry.padding -sticky nsew -children {Entry.textarea "
       "-sticky "
       "nsew}}"},
      {"TCombobox",
       "pelmora.combofield -sticky nsew -children {pelmora.downarrow -side right -sticky {} Combobox.padding "
       "-sticky nsew -children {Combobox.textarea -sticky nsew}}"},
      {"TCheckbutton",
       "Checkbutton.padding -sticky nsew -children {pelmora.switch -side left -sticky {} Checkbutton.label "
       "-side "
       "left -sticky nsew}"},
      {"Horizontal.TProgressbar", kBarLayout("pelmora.pbar")},
      {"Process.Horizontal.TProgressbar", kBarLayout("process.pbar")},
      {"Done.Horizontal.TProgressbar", kBarLayout("done.pbar")},
      {"Failed.Horizontal.TProgressbar", kBarLayout("failed.pbar")},
      {"Stopped.Horizontal.TProgressbar", kBarLayout("stopped.pbar")},
      {"Total.Horizontal.TProgressbar", kBarLayout("total.pbar", "total.trough")},
      {"Vertical.TScrollbar", kScrollLayout},
      {"Log.Vertical.TScrollbar", kScrollLayout},
  };
  // Both sides go through canonical_layout, the expected text after being wrapped as a Tk object,
  // so what is compared is the structure and not the spelling.
  for (const auto& [style, expected] : layouts) {
    EXPECT_EQ(canonical_layout(theme_->style.layout(style)), canonical_layout(Obj(expected))) << style;
  }
}

TEST_F(Styles, OptionsAreExactlyTheTables) {
  // The font names are read from the theme, so the table checks which of its fonts a style uses,
  // not which typeface or size stands behind it.
  const std::string body = theme_->font_body, small = theme_->font_small, strong = theme_->font_strong,
                    title = theme_->font_title, heading = theme_->font_heading, icon = theme_->font_icon,
                    huge = theme_->font_icon_huge;
  const std::string bg(BG), s1(SURFACE), s2(SURFACE_2), s3(SURFACE_3), t1(TEXT), t2(TEXT_2), t3(TEXT_3),
      accent(ACCENT), on(ON_ACCENT), bs(BORDER_STRONG);
  using Dict = std::map<std::string, std::string>;
  // Each entry lists what is set on that very style, not what it ends up with. Heading.TLabel has
  // only a font here because ttk looks up anything else by dropping the leading part of the name:
  // first in TLabel, then in the root style ".".
  const std::pair<const char*, Dict> styles[] = {
      {".",
       {{"-background", bg},
        {"-foreground", t1},
        {"-font", body},
        {"-bordercolor", bg},
        {"-focuscolor", bg},
        {"-troughcolor", bg},
        {"-lightcolor", bg},
        {"-darkcolor", bg}}},
      {"TFrame", {{"-background", bg}}},
      {"Inner.TFrame", {{"-background", s1}}},
      {"Panel.TFrame", {{"-background", bg}}},
      {"Card.TFrame", {{"-background", bg}}},
      {"CardSelected.TFrame", {{"-background", bg}}},
      {"Input.TFrame", {{"-background", s1}}},
      {"InputFocus.TFrame", {{"-background", s1}}},
      {"InputInner.TFrame", {{"-background", s2}}},
      {"TLabel", {{"-background", bg}, {"-foreground", t1}}},
      {"Heading.TLabel", {{"-font", heading}}},
      {"Muted.TLabel", {{"-foreground", t2}}},
      {"Dim.TLabel", {{"-foreground", t3}, {"-font", small}}},
      {"Section.TLabel", {{"-font", title}}},
      {"Notice.TLabel", {{"-foreground", accent}, {"-font", small}}},
      {"Panel.TLabel", {{"-background", s1}, {"-foreground", t2}}},
      {"PanelDim.TLabel", {{"-background", s1}, {"-foreground", t3}, {"-font", small}}},
      {"PanelNotice.TLabel", {{"-background", s1}, {"-foreground", accent}, {"-font", small}}},
      {"Message.TLabel", {{"-background", s1}, {"-foreground", t1}}},
      {"CardTitle.TLabel", {{"-background", s1}, {"-foreground", t1}, {"-font", title}}},
      {"CardMeta.TLabel", {{"-background", s1}, {"-foreground", t3}, {"-font", small}}},
      {"CardStatus.TLabel", {{"-background", s1}, {"-foreground", t2}, {"-font", small}}},
      {"InputIcon.TLabel", {{"-background", s2}, {"-foreground", t3}, {"-font", icon}}},
      {"Placeholder.TLabel", {{"-background", s2}, {"-foreground", t3}}},
      {"EmptyIcon.TLabel", {{"-foreground", t3}, {"-font", huge}}},
      {"TButton", {{"-foreground", t1}, {"-padding", "14 6"}, {"-anchor", "center"}}},
      {"Panel.TButton", {{"-background", s1}}},
      {"Accent.TButton", {{"-background", s1}, {"-foreground", on}, {"-font", strong}, {"-padding", "20 6"}}},
      {"Notice.TButton", {{"-background", bg}, {"-foreground", on}, {"-font", strong}, {"-padding", "14 6"}}},
      {"Icon.TButton",
       {{"-background", bg},
        {"-foreground", t2},
        {"-font", icon},
        {"-padding", "8 6"},
        {"-anchor", "center"},
        {"-width", "-2"}}},
      {"CardIcon.TButton",
       {{"-background", s1},
        {"-foreground", t2},
        {"-font", icon},
        {"-padding", "8 6"},
        {"-anchor", "center"},
        {"-width", "-2"}}},
      {"TEntry",
       {{"-background", s1},
        {"-foreground", t1},
        {"-insertcolor", t1},
        {"-fieldbackground", s2},
        {"-selectbackground", accent},
        {"-selectforeground", on},
        {"-padding", "9 5"}}},
      {"TCombobox",
       {{"-background", s1},
        {"-foreground", t1},
        {"-fieldbackground", s2},
        {"-insertcolor", t1},
        {"-padding", "9 3 0 3"},
        {"-arrowsize", "26"}}},
      {"ComboboxPopdownFrame", {{"-background", bs}, {"-relief", "flat"}, {"-borderwidth", "1"}}},
      {"TCheckbutton", {{"-background", s1}, {"-foreground", t1}, {"-padding", "0 2"}}},
      {"Horizontal.TProgressbar", {{"-background", s1}, {"-thickness", "6"}}},
      {"Process.Horizontal.TProgressbar", {{"-background", s1}, {"-thickness", "6"}}},
      {"Done.Horizontal.TProgressbar", {{"-background", s1}, {"-thickness", "6"}}},
      {"Failed.Horizontal.TProgressbar", {{"-background", s1}, {"-thickness", "6"}}},
      {"Stopped.Horizontal.TProgressbar", {{"-background", s1}, {"-thickness", "6"}}},
      {"Total.Horizontal.TProgressbar", {{"-background", bg}, {"-thickness", "6"}}},
      {"Vertical.TScrollbar", {{"-background", bg}, {"-troughcolor", bg}, {"-width", "10"}}},
      {"Log.Vertical.TScrollbar", {{"-background", s1}, {"-troughcolor", s1}, {"-width", "10"}}},
  };
  // Whole maps are compared, so an option added to one of these styles fails here just as a
  // changed or missing one does. Values are compared as text: "14 6" must come back in that form.
  for (const auto& [style, expected] : styles)
    EXPECT_EQ(as_dict(theme_->style.configure(style)), expected) << style;
}

// In a ttk state map the first entry that matches the widget's state wins, so the order inside
// each value is part of what is tested.
TEST_F(Styles, StateMapsInTheirOrder) {
  const std::string t1(TEXT), t2(TEXT_2), t3(TEXT_3), s1(SURFACE), s2(SURFACE_2), bs(BORDER_STRONG);
  using Dict = std::map<std::string, std::string>;
  const Dict text_disabled = {{"-foreground", "disabled " + t3}};
  // With "disabled" ahead of "active", a disabled icon button under the pointer keeps its disabled
  // colour. The other way round it would light up as if it could be pressed.
  const Dict icon = {{"-foreground", "disabled " + bs + " active " + t1}};
  // An empty map means the style sets none of its own. Panel.TButton still greys out its text when
  // disabled, because ttk falls back to the map of TButton.
  const std::pair<const char*, Dict> maps[] = {
      {"TButton", text_disabled},
      {"Panel.TButton", {}},
      {"Accent.TButton", text_disabled},
      {"Notice.TButton", text_disabled},
      {"Icon.TButton", icon},
      {"CardIcon.TButton", icon},
      {"TEntry", {}},
      {"TCombobox",
       {{"-foreground", "disabled " + t3 + " readonly " + t1},
        {"-fieldbackground", "readonly " + s2},
        {"-selectbackground", "readonly " + s2},
        {"-selectforeground", "readonly " + t1}}},
      {"TCheckbutton",
       {{"-background", "active " + s1}, {"-foreground", "disabled " + t3 + " active " + t1}}},
      {"Horizontal.TProgressbar", {}},
      {"Vertical.TScrollbar", {}},
  };
  // as_dict drops the order of the options but leaves each value as one string, so the order of
  // the states within an option is still compared.
  for (const auto& [style, expected] : maps) EXPECT_EQ(as_dict(theme_->style.map(style)), expected) << style;
}

TEST_F(Styles, ComboboxListTakesTheOptionDatabaseEntries) {
  // The drop-down list is a classic Tk listbox, which ttk styles do not reach. It takes its looks
  // from the option database when it is created, so the theme has to exist before this point; the
  // suite's setup sees to that.
  tk_->call("ttk::combobox", ".combo", "-values", Obj::list({"a", "b"}));
  tk_->call("ttk::combobox::PopdownWindow", ".combo");  // makes the drop-down list
  // The path ttk gives the listbox: the combo box's popdown window, the frame in it, then the
  // list.
  const std::string list = ".combo.popdown.f.l";
  const std::pair<const char*, std::string> expected[] = {
      {"-background", std::string(SURFACE_2)},
      {"-foreground", std::string(TEXT)},
      {"-selectbackground", std::string(ACCENT)},
      {"-selectforeground", std::string(ON_ACCENT)},
      {"-font", theme_->font_body},
      {"-relief", "flat"},
      // The flat border is the items' padding: as wide as the field's
      // before its text, less the list's one-pixel frame.
      {"-borderwidth", std::to_string(theme_->px(1) + theme_->px(9) - 1)},
      {"-selectborderwidth", "0"},
      {"-highlightthickness", "0"},
  };
  for (const auto& [option, value] : expected)
    EXPECT_EQ(tk_->call(list, "cget", option).str(), value) << option;
}

// Image elements expose no options in Tk 8.6; what they were given shows in
// the size they ask for and in the padding they leave around their content
// (an element given a border and no padding pads by its border).
TEST_F(Styles, ElementsExistAndAskForTheirSizes) {
  const auto names = theme_->style.element_names();
  // The first pair of numbers is checked with the element alone in a label, the second with the
  // element wrapped around content of a known size.
  const struct {
    const char* element;
    int width, height;     // the size the element asks for at scale 1.0
    int inner_x, inner_y;  // the padding around its content on each side
  } elements[] = {
      {"pelmora.panel", 29, 29, 0, 0},      {"pelmora.cardselected", 29, 29, 0, 0},
      {"pelmora.input", 23, 23, 0, 0},      {"pelmora.inputfocus", 23, 23, 0, 0},
      {"pelmora.button", 21, 21, 1, 1},     {"panel.button", 21, 21, 1, 1},
      {"pelmora.accent", 21, 21, 1, 1},     {"pelmora.notice", 21, 21, 1, 1},
      {"pelmora.ghost", 21, 21, 1, 1},      {"pelmora.entryfield", 21, 21, 1, 1},
      {"pelmora.combofield", 21, 21, 1, 1}, {"pelmora.downarrow", 26, 26, 0, 0},
      {"pelmora.switch", 42, 18, 0, 0},     {"pelmora.trough", 54, 6, 3, 0},
      {"pelmora.pbar", 54, 6, 3, 0},        {"process.pbar", 54, 6, 3, 0},
      {"done.pbar", 54, 6, 3, 0},           {"failed.pbar", 54, 6, 3, 0},
      {"stopped.pbar", 54, 6, 3, 0},        {"total.pbar", 54, 6, 3, 0},
      {"total.trough", 54, 6, 3, 0},        {"pelmora.vtrough", 10, 64, 0, 8},
      {"pelmora.thumb", 10, 64, 0, 8},
  };
  // Content of 40 by 80 outgrows most of the elements, so that the padding shows in the requested
  // size.
  tk_->call("image", "create", "photo", "probe_content", "-width", 40, "-height", 80);
  int n = 0;
  for (const auto& e : elements) {
    EXPECT_NE(std::find(names.begin(), names.end(), e.element), names.end()) << e.element;
    // Confirms that the element lists no options, which is why the sizes below have to be measured
    // through a widget.
    EXPECT_TRUE(theme_->style.element_options(e.element).empty()) << e.element;
    // Styles cannot be deleted from an interpreter, so each round numbers its own. The name ends
    // in TLabel to make it a label style.
    std::string alone = "ProbeAlone" + std::to_string(n) + ".TLabel";
    // The layout holds nothing but the element, so the size the label asks for is the element's
    // own. The label need not be placed in a window for that.
    theme_->style.layout(alone, {tk::LayoutNode{e.element, {{"-sticky", "nsew"}}, {}}});
    std::string w = ".probe" + std::to_string(n);
    tk_->call("ttk::label", w, "-style", alone);
    EXPECT_EQ(tk_->call("winfo", "reqwidth", w).to_int(), e.width) << e.element;
    EXPECT_EQ(tk_->call("winfo", "reqheight", w).to_int(), e.height) << e.element;
    // The same element again, now with the label's content as its child. The label then asks for
    // the content plus the element's padding, or for the element's own size where that is larger.
    std::string holding = "ProbeHolding" + std::to_string(n) + ".TLabel";
    theme_->style.layout(
        holding,
        {tk::LayoutNode{
            e.element, {{"-sticky", "nsew"}}, {tk::LayoutNode{"Label.label", {{"-sticky", "nsew"}}, {}}}}});
    // The counter moves on only here, so the two styles and the two labels of one round share a
    // number.
    std::string h = ".holding" + std::to_string(n++);
    tk_->call("ttk::label", h, "-style", holding, "-image", "probe_content");
    // For pelmora.button this gives max(21, 40 + 2 * 1) = 42 wide and max(21, 80 + 2 * 1) = 82
    // high. For pelmora.vtrough it gives max(10, 40) = 40 wide and max(64, 80 + 2 * 8) = 96 high.
    EXPECT_EQ(tk_->call("winfo", "reqwidth", h).to_int(), std::max(e.width, 40 + 2 * e.inner_x)) << e.element;
    EXPECT_EQ(tk_->call("winfo", "reqheight", h).to_int(), std::max(e.height, 80 + 2 * e.inner_y))
        << e.element;
  }
}

// At scale 1.25 every painted size follows px.
TEST(StylesScaled, SizesFollowTheScale) {
  // An interpreter of its own keeps this scale apart from the themes at 1.0. The theme is declared
  // second and so is destroyed first, while its interpreter still exists.
  tk::Interp tk;
  Theme theme(tk, 1.25);
  // The boxes with a radius noted ask for twice the radius plus 5: 2 * 15 + 5 = 35, 2 * 11 + 5 =
  // 27, 2 * 10 + 5 = 25. The other sizes fit rounding with halves going to the even number: 26 *
  // 1.25 = 32.5 gives 32 and 10 * 1.25 = 12.5 gives 12, but 6 * 1.25 = 7.5 gives 8. Rounding
  // halves up would break several of them.
  const struct {
    const char* element;
    int width, height;
  } elements[] = {
      {"pelmora.panel", 35, 35},   // radius 15
      {"pelmora.input", 27, 27},   // radius 11
      {"pelmora.button", 25, 25},  // radius 10
      {"pelmora.downarrow", 32, 32},     {"pelmora.switch", 52, 22},
      {"pelmora.trough", 2 * 4 + 60, 8},  // ends px(3) = 4, px(48) = 60, height px(6) = 8
      {"pelmora.thumb", 12, 80},
  };
  int n = 0;
  for (const auto& e : elements) {
    std::string style = "Probe" + std::to_string(n) + ".TLabel";
    theme.style.layout(style, {tk::LayoutNode{e.element, {{"-sticky", "nsew"}}, {}}});
    std::string w = ".p" + std::to_string(n++);
    tk.call("ttk::label", w, "-style", style);
    EXPECT_EQ(tk.call("winfo", "reqwidth", w).to_int(), e.width) << e.element;
    EXPECT_EQ(tk.call("winfo", "reqheight", w).to_int(), e.height) << e.element;
  }
  // The box images: sides 94, 41 and 39.
  std::set<long long> sides;
  // Only square images are collected, which leaves out the long ones. Other square images may be
  // in the set as well; the check below asks just that the three box sides are among them.
  for (const std::string& image : theme.images()) {
    long long w = tk.call("image", "width", image).to_int();
    if (w == tk.call("image", "height", image).to_int()) sides.insert(w);
  }
  EXPECT_TRUE(sides.count(94) && sides.count(41) && sides.count(39)) << "box image sides at scale 1.25";
}

// ---------------------------------------------------------------------------
// What the states draw: one screenshot of a window holding every style in
// every state of the tables, read back pixel by pixel.

struct Pixels {
  tk::Interp& tk;
  std::string image;
  std::string at(int x, int y) const {
    // Tk returns red, green and blue as numbers from 0 to 255. They are written as upper case hex
    // with leading zeros, so 5, 16, 255 gives "#0510FF", which can be compared as text with the
    // palette. The buffer holds exactly seven characters and the terminating zero.
    auto rgb = tk.call(image, "get", x, y).to_list();
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", static_cast<unsigned>(rgb[0].to_int()),
                  static_cast<unsigned>(rgb[1].to_int()), static_cast<unsigned>(rgb[2].to_int()));
    return buf;
  }
  // Every colour in the rectangle.
  std::set<std::string> colors(int x0, int y0, int x1, int y1) const {
    // The right and bottom limits are not included: y0 = 5 with y1 = 6 reads a single row. Every
    // pixel costs a Tk call, so large areas are slow.
    std::set<std::string> out;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) out.insert(at(x, y));
    return out;
  }
};

// Where a widget was put, in the coordinates of the window and so of its screenshot. The width and
// height are the ones asked for: 0 means the widget kept its own size, and a test that needs the
// real one has to ask Tk with winfo.
struct Placed {
  std::string path;
  int x, y, w, h;
};

// On a display of its own, so that no other window can cover the one read back.
class StatePixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The display has to be there before the interpreter opens windows on it, and is taken down
    // last.
    display_ = new test::PrivateDisplay();
    tk_ = new tk::Interp();
    theme_ = new Theme(*tk_, 1.0);
  }
  static void TearDownTestSuite() {
    delete theme_;
    delete tk_;
    delete display_;
  }
  static test::PrivateDisplay* display_;
  static tk::Interp* tk_;
  static Theme* theme_;

  // Numbers the widgets of one test. GoogleTest makes a new fixture object for each test, so this
  // starts at 0 and the list of states starts empty every time.
  int next_ = 0;
  // Places a widget in the window at its own slot; width/height 0 keep its
  // requested size.
  Placed place(const std::string& kind, const std::string& style, const std::vector<std::string>& states,
               int width = 0, int height = 0, std::vector<Obj> extra = {}) {
    // Slots run down a column of 14 and then move right. Slot 30 is column 2, row 2, so x = 10 + 2
    // * 230 = 470 and y = 10 + 2 * 54 = 118. Widgets larger than 230 by 54 would overlap their
    // neighbours. The counter is only read here; place_at moves it on.
    int slot = next_;
    return place_at(10 + (slot / 14) * 230, 10 + (slot % 14) * 54, kind, style, states, width, height, extra);
  }
  Placed place_at(int x, int y, const std::string& kind, const std::string& style,
                  const std::vector<std::string>& states, int width = 0, int height = 0,
                  std::vector<Obj> extra = {}) {
    std::string path = ".shot.w" + std::to_string(next_++);
    // Built as a list of words because the number of extra options varies. They come after the
    // style and go to the widget command as they are.
    std::vector<Obj> argv = {kind, path, "-style", style};
    argv.insert(argv.end(), extra.begin(), extra.end());
    tk_->call_argv(argv);
    std::vector<Obj> place_argv = {"place", path, "-x", x, "-y", y};
    // A size given to the place command overrides what the widget asks for. With 0 the option is
    // left out, so the widget keeps its own size.
    if (width) place_argv.insert(place_argv.end(), {"-width", width});
    if (height) place_argv.insert(place_argv.end(), {"-height", height});
    tk_->call_argv(place_argv);
    // The states are only noted here. shoot sets them once the pointer is out of the way, because
    // ttk's own enter and leave bindings change "active" as the pointer moves.
    states_.emplace_back(path, states);
    return Placed{path, x, y, width, height};
  }

  Pixels shoot(test::TempDir& dir) {
    // The order matters: the window is mapped and drawn first, then the pointer is moved away and
    // its events are handled, and only then are the states set and the widgets redrawn. States set
    // earlier could be changed again by the pointer's events.
    tk_->update();
    // The window is 1270 by 790, so its last pixel is at 1269, 789 and this point lies just
    // outside its corner, over none of the widgets.
    tk_->call("event", "generate", ".shot", "<Motion>", "-warp", 1, "-x", 1270, "-y", 790);
    tk_->update();
    for (const auto& [path, states] : states_) tk_->call(path, "state", Obj::strings(states));
    tk_->update();
    // Gives the display 200 ms to finish drawing. Events are still handled in the meantime, so a
    // late request to repaint is served before the picture is taken.
    bool ready = false;
    tk_->after(std::chrono::milliseconds(200), [&] { ready = true; });
    while (!ready) tk_->do_one_event(true);
    const std::string file = (dir / "shot.png").string();
    // The window is read back from the X server by its id, so the picture holds what was really
    // drawn and not what Tk believes it drew. The check is an EXPECT because GoogleTest's ASSERT
    // macros can only be used in functions that return void.
    EXPECT_EQ(test::run({test::require_tool("import").string(), "-window",
                         tk_->call("winfo", "id", ".shot").str(), file}),
              0);
    std::string image = tk_->call("image", "create", "photo", "-file", file).str();
    return Pixels{*tk_, image};
  }

  void TearDown() override {
    for (const std::string& w : tk_->call("winfo", "children", ".").to_strings()) tk_->call("destroy", w);
  }
  void SetUp() override {
    // Hides the empty main window so that it cannot lie over the test window.
    tk_->call("wm", "withdraw", ".");
    // The window's size bounds the slots: what is placed beyond 1270 by 790 is not in the picture.
    tk_->call("toplevel", ".shot", "-background", BG, "-width", 1270, "-height", 790);
    tk_->call("wm", "geometry", ".shot", "+0+0");
  }

  // Widget paths with the states shoot sets on them. A widget destroyed during a test must be
  // taken out before the next shoot, or Tk would be asked for a command that no longer exists.
  std::vector<std::pair<std::string, std::vector<std::string>>> states_;
};

test::PrivateDisplay* StatePixels::display_ = nullptr;
tk::Interp* StatePixels::tk_ = nullptr;
Theme* StatePixels::theme_ = nullptr;

// One widget in one combination of states, with the colours expected at two kinds of spot. For a
// box without a visible outline the border is the same colour as the fill.
struct BoxCase {
  const char* kind;
  const char* style;
  std::vector<std::string> states;
  std::string_view fill;    // in the middle
  std::string_view border;  // in the middle of the top edge
};

TEST_F(StatePixels, BoxesShowTheImageOfTheFirstMatchingState) {
  // The rows with several states fix which image wins: "disabled" beats the rest, "pressed" beats
  // "focus" and "active", and a plain button with both "focus" and "active" takes the fill of one
  // and the border of the other. Rows 30 (Panel.TFrame) and 33 (Input.TFrame) are used by number
  // further down, so a row added above them shifts those numbers.
  const BoxCase cases[] = {
      {"ttk::button", "TButton", {}, SURFACE_2, BORDER_STRONG},
      {"ttk::button", "TButton", {"active"}, SURFACE_3, BORDER_STRONG},
      {"ttk::button", "TButton", {"focus"}, SURFACE_2, ACCENT},
      {"ttk::button", "TButton", {"focus", "active"}, SURFACE_3, ACCENT},
      {"ttk::button", "TButton", {"pressed"}, BORDER, BORDER_STRONG},
      {"ttk::button", "TButton", {"pressed", "focus", "active"}, BORDER, BORDER_STRONG},
      {"ttk::button", "TButton", {"disabled"}, SURFACE, BORDER},
      {"ttk::button", "TButton", {"disabled", "focus", "active", "pressed"}, SURFACE, BORDER},
      {"ttk::button", "Panel.TButton", {}, SURFACE_2, BORDER_STRONG},
      {"ttk::button", "Accent.TButton", {}, ACCENT, ACCENT},
      {"ttk::button", "Accent.TButton", {"active"}, ACCENT_HOVER, ACCENT_HOVER},
      {"ttk::button", "Accent.TButton", {"focus"}, ACCENT_HOVER, ACCENT_HOVER},
      {"ttk::button", "Accent.TButton", {"pressed", "active"}, ACCENT_PRESSED, ACCENT_PRESSED},
      {"ttk::button", "Accent.TButton", {"disabled", "active"}, SURFACE_3, SURFACE_3},
      {"ttk::button", "Notice.TButton", {}, ACCENT, ACCENT},
      {"ttk::button", "Icon.TButton", {}, BG, BG},
      {"ttk::button", "Icon.TButton", {"focus"}, BG, BG},
      {"ttk::button", "Icon.TButton", {"active"}, SURFACE_3, SURFACE_3},
      {"ttk::button", "Icon.TButton", {"pressed", "active"}, BORDER_STRONG, BORDER_STRONG},
      {"ttk::button", "Icon.TButton", {"disabled", "active"}, BG, BG},
      {"ttk::button", "CardIcon.TButton", {}, SURFACE, SURFACE},
      {"ttk::entry", "TEntry", {}, SURFACE_2, BORDER_STRONG},
      {"ttk::entry", "TEntry", {"focus"}, SURFACE_2, ACCENT},
      {"ttk::entry", "TEntry", {"focus", "hover"}, SURFACE_2, ACCENT},
      {"ttk::entry", "TEntry", {"disabled", "focus"}, SURFACE, BORDER},
      {"ttk::combobox", "TCombobox", {"readonly"}, SURFACE_2, BORDER_STRONG},
      {"ttk::combobox", "TCombobox", {"readonly", "active"}, SURFACE_3, BORDER_STRONG},
      {"ttk::combobox", "TCombobox", {"readonly", "focus"}, SURFACE_2, ACCENT},
      {"ttk::combobox", "TCombobox", {"readonly", "focus", "active"}, SURFACE_3, ACCENT},
      {"ttk::combobox", "TCombobox", {"readonly", "disabled", "focus", "active"}, SURFACE, BORDER},
      {"ttk::frame", "Panel.TFrame", {}, SURFACE, BORDER},
      {"ttk::frame", "Card.TFrame", {}, SURFACE, BORDER},
      {"ttk::frame", "CardSelected.TFrame", {}, SURFACE, ACCENT},
      {"ttk::frame", "Input.TFrame", {}, SURFACE_2, BORDER_STRONG},
      {"ttk::frame", "InputFocus.TFrame", {}, SURFACE_2, ACCENT},
  };
  std::vector<Placed> placed;
  // 200 by 44 is well above the size the boxes ask for, so the middle and the edges have to be
  // stretched. One size for all keeps the sampling points simple.
  for (const BoxCase& c : cases) placed.push_back(place(c.kind, c.style, c.states, 200, 44));
  test::TempDir dir;
  Pixels shot = shoot(dir);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const BoxCase& c = cases[i];
    const Placed& p = placed[i];
    std::string what = std::string(c.style) + " " + Obj::strings(c.states).str();
    // Left of the combo box's arrow, away from any text.
    int mid_x = p.x + (std::string(c.kind) == "ttk::combobox" ? 60 : p.w / 2);
    // The widgets are given no text, so the middle shows the plain fill.
    EXPECT_EQ(shot.at(mid_x, p.y + p.h / 2), c.fill) << what;
    // The outline lies on the outermost row and column of the widget, with no margin, so y = p.y
    // is already border.
    EXPECT_EQ(shot.at(mid_x, p.y), c.border) << what;
    EXPECT_EQ(shot.at(p.x, p.y + p.h / 2), c.border) << what << " (left edge)";
  }
  // A stretched panel keeps its rounded corners: the corner pixel is the
  // surface under it, the whole top edge between the corners is border.
  const Placed& panel = placed[30];
  const std::string bg(BG), border(BORDER);
  EXPECT_EQ(shot.at(panel.x, panel.y), bg);
  // Leaves out 14 pixels at each end for the corners and reads one row of the remaining 172. A set
  // with a single colour proves that the edge has no gap and no second shade.
  EXPECT_EQ(shot.colors(panel.x + 14, panel.y, panel.x + panel.w - 14, panel.y + 1),
            std::set<std::string>{border});
  EXPECT_EQ(shot.at(panel.x + panel.w - 1, panel.y + panel.h - 1), bg);
  // Input frames stand on panels: their corners show SURFACE.
  EXPECT_EQ(shot.at(placed[33].x, placed[33].y), std::string(SURFACE));
}

TEST_F(StatePixels, ChevronGreysOutWhenDisabled) {
  Placed normal = place("ttk::combobox", "TCombobox", {"readonly"}, 200, 44);
  Placed disabled = place("ttk::combobox", "TCombobox", {"readonly", "disabled"}, 200, 44);
  test::TempDir dir;
  Pixels shot = shoot(dir);
  // The arrow's parcel: the right px(26) pixels inside the field's padding.
  auto arrow = [&](const Placed& p) {
    // With a width of 200 this covers columns 172 to 197, 26 in all. The two pixels left out on
    // each side keep the field's outline out of the set: it is BORDER_STRONG in the normal state,
    // the very colour whose absence is checked below.
    return shot.colors(p.x + p.w - 28, p.y + 2, p.x + p.w - 2, p.y + p.h - 2);
  };
  auto n = arrow(normal), d = arrow(disabled);
  // The chevron has smoothed edges, so its area holds mixed shades too. The test therefore asks
  // whether the pure colour occurs and not whether it is the only one.
  EXPECT_TRUE(n.count(std::string(TEXT_2)));
  EXPECT_FALSE(n.count(std::string(BORDER_STRONG)));
  EXPECT_TRUE(d.count(std::string(BORDER_STRONG)));
  EXPECT_FALSE(d.count(std::string(TEXT_2)));
}

// The colours of one combination of states; the flag says on which side the knob is expected.
struct SwitchCase {
  std::vector<std::string> states;
  std::string_view track, knob;
  bool on;
};

TEST_F(StatePixels, SwitchTrackAndKnob) {
  // The disabled rows with "active" added expect the same colours as those without it: a disabled
  // switch does not react to the pointer.
  const SwitchCase cases[] = {
      {{}, SURFACE_3, TEXT_2, false},
      {{"disabled", "selected"}, SURFACE_3, TEXT_3, true},
      {{"disabled", "selected", "active"}, SURFACE_3, TEXT_3, true},
      {{"disabled"}, SURFACE_2, BORDER_STRONG, false},
      {{"disabled", "active"}, SURFACE_2, BORDER_STRONG, false},
      {{"selected", "active"}, ACCENT_HOVER, ON_ACCENT, true},
      {{"selected"}, ACCENT, ON_ACCENT, true},
      {{"active"}, BORDER_STRONG, TEXT, false},
  };
  std::vector<Placed> placed;
  for (const SwitchCase& c : cases) placed.push_back(place("ttk::checkbutton", "TCheckbutton", c.states));
  test::TempDir dir;
  Pixels shot = shoot(dir);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const SwitchCase& c = cases[i];
    const Placed& p = placed[i];
    // The widgets were placed at their own size, so the height in Placed is 0 and the real one
    // comes from Tk.
    int h = static_cast<int>(tk_->call("winfo", "height", p.path).to_int());
    int mid = p.y + h / 2;
    std::string what = Obj::strings(c.states).str();
    // The style has no padding at the left, so the offsets count from the switch's own left edge.
    // 17 is halfway between the knob centres at 9 and 25, and shows the track in both positions.
    EXPECT_EQ(shot.at(p.x + 17, mid), c.track) << what;               // between the knob positions
    EXPECT_EQ(shot.at(p.x + (c.on ? 25 : 9), mid), c.knob) << what;   // knob centre, x = 25 on, 9 off
    EXPECT_EQ(shot.at(p.x + 38, mid), std::string(SURFACE)) << what;  // the transparent margin
  }
}

TEST_F(StatePixels, ProgressBarsAndScrollBars) {
  const std::pair<const char*, std::string_view> bars[] = {
      {"Horizontal.TProgressbar", ACCENT},         {"Process.Horizontal.TProgressbar", PROCESS},
      {"Done.Horizontal.TProgressbar", SUCCESS},   {"Failed.Horizontal.TProgressbar", DANGER},
      {"Stopped.Horizontal.TProgressbar", TEXT_3}, {"Total.Horizontal.TProgressbar", ACCENT},
  };
  std::vector<Placed> placed;
  // A ttk progress bar runs to 100 unless told otherwise, so the value 50 fills about 100 of the
  // 200 pixels. Height 0 leaves the thickness to the style.
  for (const auto& [style, color] : bars)
    placed.push_back(place("ttk::progressbar", style, {}, 200, 0, {"-value", 50}));
  // The row with both "pressed" and "active" expects the colour of "active": a thumb dragged with
  // the pointer on it looks like one merely pointed at.
  const struct {
    const char* style;
    std::vector<std::string> states;
    std::string_view thumb, trough;
  } scrolls[] = {
      {"Vertical.TScrollbar", {}, BORDER_STRONG, BG},
      {"Vertical.TScrollbar", {"active"}, TEXT_3, BG},
      {"Vertical.TScrollbar", {"pressed"}, TEXT_2, BG},
      {"Vertical.TScrollbar", {"pressed", "active"}, TEXT_3, BG},
      {"Log.Vertical.TScrollbar", {}, BORDER_STRONG, SURFACE},
  };
  std::vector<Placed> placed_scrolls;
  for (const auto& s : scrolls) {
    // Scroll bars are 400 high and do not fit the slots, so they stand side by side from x = 400
    // on, clear of the progress bars that end at 210.
    int x = 400 + 40 * static_cast<int>(placed_scrolls.size());
    Placed p = place_at(x, 10, "ttk::scrollbar", s.style, s.states, 0, 400);
    // Shows the first half of the content, so the thumb takes about the upper 200 of the 400
    // pixels. The samples at 100 and 300 are in the middle of the thumb and of the free trough.
    tk_->call(p.path, "set", 0, 0.5);
    placed_scrolls.push_back(p);
  }
  test::TempDir dir;
  Pixels shot = shoot(dir);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    int h = static_cast<int>(tk_->call("winfo", "height", p.path).to_int());
    EXPECT_EQ(h, 6) << bars[i].first;
    // The fill ends near 100, so 50 lies well inside it and 150 well inside the trough; neither is
    // near a rounded end.
    EXPECT_EQ(shot.at(p.x + 50, p.y + h / 2), bars[i].second) << bars[i].first;
    EXPECT_EQ(shot.at(p.x + 150, p.y + h / 2), std::string(SURFACE_3)) << bars[i].first;
  }
  for (std::size_t i = 0; i < placed_scrolls.size(); ++i) {
    const Placed& p = placed_scrolls[i];
    EXPECT_EQ(tk_->call("winfo", "width", p.path).to_int(), 10);
    std::string what = std::string(scrolls[i].style) + " " + Obj::strings(scrolls[i].states).str();
    EXPECT_EQ(shot.at(p.x + 5, p.y + 100), scrolls[i].thumb) << what;
    EXPECT_EQ(shot.at(p.x + 5, p.y + 300), scrolls[i].trough) << what;
    // The outermost column beside the thumb has to show the trough, as the thumb is narrower than
    // the 10 pixels of the bar.
    EXPECT_EQ(shot.at(p.x + 0, p.y + 100), scrolls[i].trough) << what << " (inset)";
  }
}

// Tk on X11 draws an image with partly transparent pixels by reading the
// window back from the display, once for every repeat of a box's edge or
// middle, so no box of the interface and none of the widgets redrawn while
// downloads run (the bars) has such a pixel. Each case is shown on black and
// on white: a pixel is either the same on both (opaque) or the background
// itself (transparent), never a mix. A bar's fill also stands alone, since in
// its bar it lies on the trough; so does the combo box's field, whose chevron
// is drawn only once and keeps see-through edges.
TEST_F(StatePixels, BoxesAndBarsHaveNoPartlyTransparentPixel) {
  // What is needed to make the same widget twice, once on each background. The style's name is a
  // string of its own because some names are put together below.
  struct Case {
    const char* kind;
    std::string style;
    std::vector<std::string> states;
    std::vector<Obj> options;
    int height = 0;  // 0: the widget's own
  };
  std::vector<Case> cases;
  for (const char* style :
       {"Horizontal.TProgressbar", "Process.Horizontal.TProgressbar", "Done.Horizontal.TProgressbar",
        "Failed.Horizontal.TProgressbar", "Stopped.Horizontal.TProgressbar", "Total.Horizontal.TProgressbar"})
    // Empty, a bar narrower than its rounded ends, half and full.
    for (double value : {0.0, 1.0, 50.0, 100.0})
      cases.push_back({"ttk::progressbar", style, {}, {"-value", value}});
  // Adds an element on its own as a label style. The label draws nothing else, so the element lies
  // straight on the background with no trough or outer box behind it.
  auto alone = [&](const char* element, std::vector<std::vector<std::string>> states, int height) {
    const std::string style = std::string("Alone.") + element + ".TLabel";
    theme_->style.layout(style, {tk::LayoutNode{element, {{"-sticky", "nsew"}}, {}}});
    for (auto& s : states) cases.push_back({"ttk::label", style, s, {}, height});
  };
  for (const char* bar :
       {"pelmora.pbar", "process.pbar", "done.pbar", "failed.pbar", "stopped.pbar", "total.pbar"})
    alone(bar, {{}}, 0);
  // The field has no content here, so it is given a height of 30 to make its middle stretch.
  alone("pelmora.combofield", {{}, {"disabled"}, {"focus", "active"}, {"focus"}, {"active"}}, 30);
  // The text is drawn on the button's opaque fill, so its smoothed edges come out alike on both
  // backgrounds and are not counted.
  for (const char* style : {"TButton", "Notice.TButton", "Panel.TButton", "Accent.TButton"})
    for (std::vector<std::string> states : std::vector<std::vector<std::string>>{
             {}, {"disabled"}, {"active"}, {"focus"}, {"focus", "active"}, {"pressed"}})
      cases.push_back({"ttk::button", style, states, {"-text", "Обновить"}});
  // An empty frame has no content to give it a height, so one is set.
  for (const char* style :
       {"Panel.TFrame", "Card.TFrame", "CardSelected.TFrame", "Input.TFrame", "InputFocus.TFrame"})
    cases.push_back({"ttk::frame", style, {}, {}, 36});
  for (std::vector<std::string> states : std::vector<std::vector<std::string>>{{}, {"disabled"}, {"focus"}})
    cases.push_back({"ttk::entry", "TEntry", states, {}});
  // The text is left empty because a check button's label stands on the background itself: the
  // smoothed edges of its letters would differ between black and white and be counted as mixed.
  for (std::vector<std::string> states : std::vector<std::vector<std::string>>{
           {}, {"selected"}, {"disabled"}, {"disabled", "selected"}, {"active"}, {"selected", "active"}})
    cases.push_back({"ttk::checkbutton", "TCheckbutton", states, {"-text", ""}});

  const std::string black = "#000000", white = "#FFFFFF";
  // As many cases as fit on the screen at a time.
  const std::size_t page = 54;
  for (std::size_t first = 0; first < cases.size(); first += page) {
    const std::size_t last = std::min(cases.size(), first + page);
    std::vector<std::pair<Placed, Placed>> placed;
    for (std::size_t i = first; i < last; ++i) {
      const Case& c = cases[i];
      // The prefix makes a style derived from the one under test. ttk drops the leading part of a
      // name to find what is not set, so the layout and the other options still come from the
      // original style and only this background is new.
      theme_->style.configure("OnBlack." + c.style, {{"-background", black}});
      theme_->style.configure("OnWhite." + c.style, {{"-background", white}});
      // Position 20 in a page is column 1, row 2: x = 10 + 400 = 410 and y = 10 + 2 * 42 = 94,
      // with the white copy at x = 590. The last row starts at 724, so its widgets still end
      // inside the window.
      const int x = 10 + static_cast<int>(placed.size() / 18) * 400;
      const int y = 10 + static_cast<int>(placed.size() % 18) * 42;
      // C++ does not fix which of the two calls runs first. It makes no difference, since each has
      // its own coordinates and takes the next free number for its path.
      placed.emplace_back(
          place_at(x, y, c.kind, "OnBlack." + c.style, c.states, 150, c.height, c.options),
          place_at(x + 180, y, c.kind, "OnWhite." + c.style, c.states, 150, c.height, c.options));
    }
    test::TempDir dir;
    Pixels shot = shoot(dir);
    for (std::size_t i = first; i < last; ++i) {
      // The list of placed pairs starts anew on each page, while i counts through all the cases.
      const auto& [on_black, on_white] = placed[i - first];
      const std::string what = cases[i].style + " " + Obj::strings(cases[i].states).str() + " " +
                               Obj::list(cases[i].options).str();
      const int h = static_cast<int>(tk_->call("winfo", "height", on_black.path).to_int());
      // A widget that was never laid out reports a height of 1, and the loop below would then look
      // at almost nothing and pass. The bars, at 6 pixels, are the lowest widgets here.
      ASSERT_GE(h, 6) << what;
      int mixed = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < on_black.w; ++x) {
          // The same spot in both copies. They have the same size and states, so a difference can
          // come only from the background behind them.
          const std::string b = shot.at(on_black.x + x, on_black.y + y);
          const std::string w = shot.at(on_white.x + x, on_white.y + y);
          // An opaque #303030 is the same on both, and a clear pixel is #000000 on one and #FFFFFF
          // on the other; neither counts. A half-transparent red would be about #800000 on black
          // and #FF8080 on white, and is counted.
          if (b != w && !(b == black && w == white)) ++mixed;
        }
      EXPECT_EQ(mixed, 0) << what;
    }
    // Frees the window for the next page, which uses the same positions. The window itself stays,
    // as SetUp makes it only once per test.
    for (const std::string& w : tk_->call("winfo", "children", ".shot").to_strings()) tk_->call("destroy", w);
    // The next shoot would otherwise set states on the widgets just destroyed. The widget counter
    // is not reset, so the paths of the next page are new ones.
    states_.clear();
  }
}

}  // namespace
}  // namespace pelmora
