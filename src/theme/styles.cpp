// The ttk theme "pelmora": elements, layouts, options and state maps of every
// widget style. Rounded boxes are painted images used as nine-part image
// elements: Tk keeps their corner squares and repeats the edges and middle,
// so one small box serves a panel, card, button or field of any size.
//
// Every box is painted on the colour of the surface it stands on, so that no
// pixel is partly transparent: Tk on X11 draws such a photo by reading the
// window back from the display, once for every repeat of an edge or middle,
// which made the first picture of the main window wait on the display some
// two thousand times. Only the chevron and the ghost buttons' hover boxes,
// drawn once and on demand, keep see-through edges.
//
// Elements are created before the layouts that name them; otherwise the order
// below is the order in which the images are painted.
#include <algorithm>

#include "theme/painter.h"
#include "theme/theme.h"

namespace pelmora {

namespace {

using tk::LayoutNode;
using tk::Obj;
using tk::Options;
using tk::StateImage;
using tk::StateValue;

std::string str(std::string_view s) { return std::string(s); }

// A node with just a sticky option ("" for an element drawn at its own size).
LayoutNode node(std::string element, std::string_view sticky, std::vector<LayoutNode> children = {}) {
  return LayoutNode{std::move(element), {{"-sticky", Obj(sticky)}}, std::move(children)};
}

// A layer covering a whole width x height image. Laid under a picture, it
// makes every pixel opaque: Tk draws a photo with partly transparent pixels by
// reading the window's pixels back from the display, on every redraw, which
// costs the most for the widgets redrawn while downloads run.
Layer backdrop(int width, int height, std::string_view color) {
  return Layer{rounded_rect(width / 2.0, height / 2.0, width, height, 0), str(color)};
}

}  // namespace

std::string Theme::_box_image(int radius, const std::optional<std::string_view>& fill,
                              const std::optional<std::string_view>& border, int center,
                              const std::optional<std::string_view>& under) {
  const int side = 2 * (radius + 2) + px(center);
  std::optional<std::string> f, b;
  if (fill) f = str(*fill);
  if (border) b = str(*border);
  std::vector<Layer> layers = box_layers(side, side, radius, f, b, std::max(scale, 1.0));
  if (under) layers.insert(layers.begin(), backdrop(side, side, *under));
  return image(paint(side, side, layers));
}

void Theme::_element(std::string_view name, const std::string& normal, const std::vector<StateImage>& states,
                     int radius, int inner) {
  const int size = 2 * (radius + 2) + 1;
  style.element_create_image(name, normal, states,
                             {{"-border", radius + 2},
                              {"-padding", inner},
                              {"-sticky", "nsew"},
                              {"-width", size},
                              {"-height", size}});
}

void Theme::_create_style() {
  style.theme_create("pelmora", "clam");
  style.theme_use("pelmora");
  // The root style: what every style inherits, including the colours in which
  // the inherited clam elements draw borders, focus rings, troughs and shading.
  style.configure(".", {{"-background", BG},
                        {"-foreground", TEXT},
                        {"-font", font_body},
                        {"-bordercolor", BG},
                        {"-focuscolor", BG},
                        {"-troughcolor", BG},
                        {"-lightcolor", BG},
                        {"-darkcolor", BG}});
  _style_containers();
  _style_labels();
  _style_buttons();
  _style_fields();
  _style_switch();
  _style_progress();
  _style_scrollbar();
}

void Theme::_style_containers() {
  const int r = px(12);
  _element("pelmora.panel", _box_image(r, SURFACE, BORDER, 48, BG), {}, r, 0);
  _element("pelmora.cardselected", _box_image(r, SURFACE, ACCENT, 48, BG), {}, r, 0);
  style.configure("TFrame", {{"-background", BG}});
  style.configure("Inner.TFrame", {{"-background", SURFACE}});
  // The edges that frame the list while something is dragged over the window.
  style.configure("DropEdge.TFrame", {{"-background", ACCENT}});
  // The background of a boxed frame is the surface it stands on, which shows
  // around the box's rounded corners.
  style.layout("Panel.TFrame", {node("pelmora.panel", "nsew")});
  style.configure("Panel.TFrame", {{"-background", BG}});
  style.layout("Card.TFrame", {node("pelmora.panel", "nsew")});
  style.configure("Card.TFrame", {{"-background", BG}});
  style.layout("CardSelected.TFrame", {node("pelmora.cardselected", "nsew")});
  style.configure("CardSelected.TFrame", {{"-background", BG}});

  const int ri = px(9);
  _element("pelmora.input", _box_image(ri, SURFACE_2, BORDER_STRONG, 12, SURFACE), {}, ri, 0);
  _element("pelmora.inputfocus", _box_image(ri, SURFACE_2, ACCENT, 12, SURFACE), {}, ri, 0);
  style.layout("Input.TFrame", {node("pelmora.input", "nsew")});
  style.configure("Input.TFrame", {{"-background", SURFACE}});
  style.layout("InputFocus.TFrame", {node("pelmora.inputfocus", "nsew")});
  style.configure("InputFocus.TFrame", {{"-background", SURFACE}});
  style.configure("InputInner.TFrame", {{"-background", SURFACE_2}});
}

void Theme::_style_labels() {
  // Only what each style sets; the rest comes from TLabel and the root style.
  style.configure("TLabel", {{"-background", BG}, {"-foreground", TEXT}});
  style.configure("Heading.TLabel", {{"-font", font_heading}});
  style.configure("Muted.TLabel", {{"-foreground", TEXT_2}});
  style.configure("Dim.TLabel", {{"-foreground", TEXT_3}, {"-font", font_small}});
  style.configure("Section.TLabel", {{"-font", font_title}});
  style.configure("Notice.TLabel", {{"-foreground", ACCENT}, {"-font", font_small}});
  style.configure("Panel.TLabel", {{"-background", SURFACE}, {"-foreground", TEXT_2}});
  style.configure("PanelDim.TLabel",
                  {{"-background", SURFACE}, {"-foreground", TEXT_3}, {"-font", font_small}});
  style.configure("PanelNotice.TLabel",
                  {{"-background", SURFACE}, {"-foreground", ACCENT}, {"-font", font_small}});
  style.configure("Message.TLabel", {{"-background", SURFACE}, {"-foreground", TEXT}});
  style.configure("CardTitle.TLabel",
                  {{"-background", SURFACE}, {"-foreground", TEXT}, {"-font", font_title}});
  style.configure("CardMeta.TLabel",
                  {{"-background", SURFACE}, {"-foreground", TEXT_3}, {"-font", font_small}});
  style.configure("CardStatus.TLabel",
                  {{"-background", SURFACE}, {"-foreground", TEXT_2}, {"-font", font_small}});
  style.configure("InputIcon.TLabel",
                  {{"-background", SURFACE_2}, {"-foreground", TEXT_3}, {"-font", font_icon}});
  style.configure("Placeholder.TLabel", {{"-background", SURFACE_2}, {"-foreground", TEXT_3}});
  style.configure("EmptyIcon.TLabel", {{"-foreground", TEXT_3}, {"-font", font_icon_huge}});
}

void Theme::_style_buttons() {
  const int r = px(8);
  const int inner = px(1);
  // Tk shows the image of the first matching state spec, so a pressed button
  // shows the pressed box even when it also has focus and the pointer.
  // The plain buttons stand on the window background, the panel buttons on
  // panels and dialogs.
  for (auto [element, under] : {std::pair{"pelmora.button", BG}, std::pair{"panel.button", SURFACE}}) {
    auto box = [&, under = under](std::string_view fill, std::string_view border) {
      return _box_image(r, fill, border, 12, under);
    };
    _element(element, box(SURFACE_2, BORDER_STRONG),
             {{{"disabled"}, box(SURFACE, BORDER)},
              {{"pressed"}, box(BORDER, BORDER_STRONG)},
              {{"focus", "active"}, box(SURFACE_3, ACCENT)},
              {{"focus"}, box(SURFACE_2, ACCENT)},
              {{"active"}, box(SURFACE_3, BORDER_STRONG)}},
             r, inner);
  }
  // A notice button stands where a plain one would, on the window background;
  // the accent buttons stand on panels.
  for (auto [element, under] : {std::pair{"pelmora.accent", SURFACE}, std::pair{"pelmora.notice", BG}}) {
    auto box = [&, under = under](std::string_view fill) {
      return _box_image(r, fill, std::nullopt, 12, under);
    };
    _element(element, box(ACCENT),
             {{{"disabled"}, box(SURFACE_3)},
              {{"pressed"}, box(ACCENT_PRESSED)},
              {{"active"}, box(ACCENT_HOVER)},
              {{"focus"}, box(ACCENT_HOVER)}},
             r, inner);
  }
  _element("pelmora.ghost", _box_image(r, std::nullopt),
           {{{"disabled"}, _box_image(r, std::nullopt)},
            {{"pressed"}, _box_image(r, BORDER_STRONG)},
            {{"active"}, _box_image(r, SURFACE_3)}},
           r, inner);

  auto layout = [](const char* box) {
    return std::vector<LayoutNode>{
        node(box, "nsew", {node("Button.padding", "nsew", {node("Button.label", "nsew")})})};
  };
  auto padding = [&](double h, double v) { return Obj::list({px(h), px(v)}); };

  style.layout("TButton", layout("pelmora.button"));
  style.configure("TButton", {{"-foreground", TEXT}, {"-padding", padding(14, 6)}, {"-anchor", "center"}});
  style.map("TButton", "-foreground", {{{"disabled"}, TEXT_3}});

  style.layout("Panel.TButton", layout("panel.button"));
  style.configure("Panel.TButton", {{"-background", SURFACE}});

  // The fix a failed card offers, beside its hint: a plain button in the
  // card's small type, low enough to leave the card its height.
  style.layout("CardFix.TButton", layout("panel.button"));
  style.configure("CardFix.TButton",
                  {{"-background", SURFACE}, {"-font", font_small}, {"-padding", padding(10, 2)}});

  style.layout("Accent.TButton", layout("pelmora.accent"));
  style.configure("Accent.TButton", {{"-background", SURFACE},
                                     {"-foreground", ON_ACCENT},
                                     {"-font", font_strong},
                                     {"-padding", padding(20, 6)}});
  style.map("Accent.TButton", "-foreground", {{{"disabled"}, TEXT_3}});

  style.layout("Notice.TButton", layout("pelmora.notice"));
  style.configure("Notice.TButton", {{"-background", BG},
                                     {"-foreground", ON_ACCENT},
                                     {"-font", font_strong},
                                     {"-padding", padding(14, 6)}});
  style.map("Notice.TButton", "-foreground", {{{"disabled"}, TEXT_3}});

  // A width of -2 keeps a one-glyph button at least two average characters wide.
  for (auto [name, background] : {std::pair{"Icon.TButton", BG}, std::pair{"CardIcon.TButton", SURFACE}}) {
    style.layout(name, layout("pelmora.ghost"));
    style.configure(name, {{"-background", background},
                           {"-foreground", TEXT_2},
                           {"-font", font_icon},
                           {"-padding", padding(8, 6)},
                           {"-anchor", "center"},
                           {"-width", -2}});
    style.map(name, "-foreground", {{{"disabled"}, BORDER_STRONG}, {{"active"}, TEXT}});
  }
}

void Theme::_style_fields() {
  const int r = px(8);
  const int inner = px(1);
  // Entries and combo boxes stand on panels and dialogs.
  auto field = [&](std::string_view fill, std::string_view border) {
    return _box_image(r, fill, border, 12, SURFACE);
  };
  _element("pelmora.entryfield", field(SURFACE_2, BORDER_STRONG),
           {{{"disabled"}, field(SURFACE, BORDER)}, {{"focus"}, field(SURFACE_2, ACCENT)}}, r, inner);
  style.layout("TEntry", {node("pelmora.entryfield", "nsew",
                               {node("Entry.padding", "nsew", {node("Entry.textarea", "nsew")})})});
  style.configure("TEntry", {{"-background", SURFACE},
                             {"-foreground", TEXT},
                             {"-insertcolor", TEXT},
                             {"-fieldbackground", SURFACE_2},
                             {"-selectbackground", ACCENT},
                             {"-selectforeground", ON_ACCENT},
                             {"-padding", Obj::list({px(9), px(5)})}});

  _element("pelmora.combofield", field(SURFACE_2, BORDER_STRONG),
           {{{"disabled"}, field(SURFACE, BORDER)},
            {{"focus", "active"}, field(SURFACE_3, ACCENT)},
            {{"focus"}, field(SURFACE_2, ACCENT)},
            {{"active"}, field(SURFACE_3, BORDER_STRONG)}},
           r, inner);

  // A downward V of two capsules, centred in a square of the arrow's size.
  const int side = px(26);
  const double c = side / 2.0;
  const double wing = px(4);
  const double drop = px(2.2);
  const double stroke = std::max(scale * 0.8, 0.8);
  auto chevron = [&](std::string_view color) {
    Shape v = union_of(
        {segment(c - wing, c - drop, c, c + drop, stroke), segment(c + wing, c - drop, c, c + drop, stroke)});
    return image(paint(side, side, {Layer{v, str(color)}}));
  };
  const std::string chevron_normal = chevron(TEXT_2);
  const std::string chevron_disabled = chevron(BORDER_STRONG);
  style.element_create_image("pelmora.downarrow", chevron_normal, {{{"disabled"}, chevron_disabled}},
                             {{"-sticky", ""}});

  style.layout("TCombobox", {node("pelmora.combofield", "nsew",
                                  {LayoutNode{"pelmora.downarrow", {{"-side", "right"}, {"-sticky", ""}}, {}},
                                   node("Combobox.padding", "nsew", {node("Combobox.textarea", "nsew")})})});
  style.configure("TCombobox", {{"-background", SURFACE},
                                {"-foreground", TEXT},
                                {"-fieldbackground", SURFACE_2},
                                {"-insertcolor", TEXT},
                                {"-padding", Obj::list({px(9), px(3), 0, px(3)})},
                                {"-arrowsize", side}});
  // The combo boxes are read-only; their selected text looks like the rest.
  style.map("TCombobox", "-foreground", {{{"disabled"}, TEXT_3}, {{"readonly"}, TEXT}});
  style.map("TCombobox", "-fieldbackground", {{{"readonly"}, SURFACE_2}});
  style.map("TCombobox", "-selectbackground", {{{"readonly"}, SURFACE_2}});
  style.map("TCombobox", "-selectforeground", {{{"readonly"}, TEXT}});

  // The drop-down list is a classic listbox in a one-pixel frame (Tk's own
  // one-pixel grid padding around it). The listbox has no padding of its
  // own: its flat border, drawn in its background, is the padding, as wide
  // as the field's before its text, so the items' texts start where the
  // field's does.
  style.configure("ComboboxPopdownFrame",
                  {{"-background", BORDER_STRONG}, {"-relief", "flat"}, {"-borderwidth", 1}});
  const int list_padding = inner + px(9) - 1;
  const std::pair<const char*, Obj> list_options[] = {
      {"*TCombobox*Listbox.background", SURFACE_2},     {"*TCombobox*Listbox.foreground", TEXT},
      {"*TCombobox*Listbox.selectBackground", ACCENT},  {"*TCombobox*Listbox.selectForeground", ON_ACCENT},
      {"*TCombobox*Listbox.font", font_body},           {"*TCombobox*Listbox.relief", "flat"},
      {"*TCombobox*Listbox.borderWidth", list_padding}, {"*TCombobox*Listbox.highlightThickness", 0},
      {"*TCombobox*Listbox.selectBorderWidth", 0},
  };
  for (const auto& [pattern, value] : list_options) interp.call("option", "add", pattern, value);
}

void Theme::_style_switch() {
  const int w = px(34);
  const int h_px = px(18);
  const int margin = px(8);
  const double h = h_px / 2.0;
  const double knob = h - std::max(px(3), 2);
  // The track is a pill at the left of the image; the margin at the right
  // separates the switch from its text. Check buttons stand on panels and
  // dialogs.
  auto image_of = [&](std::string_view track, std::string_view knob_color, bool on) {
    std::vector<Layer> layers = {
        backdrop(w + margin, h_px, SURFACE),
        Layer{rounded_rect(w / 2.0, h, w / 2.0, h, h), str(track)},
        Layer{circle(on ? w - h : h, h, knob), str(knob_color)},
    };
    return image(paint(w + margin, h_px, layers));
  };
  const std::string normal = image_of(SURFACE_3, TEXT_2, false);
  const std::string disabled_on = image_of(SURFACE_3, TEXT_3, true);
  const std::string disabled = image_of(SURFACE_2, BORDER_STRONG, false);
  const std::string hover_on = image_of(ACCENT_HOVER, ON_ACCENT, true);
  const std::string on = image_of(ACCENT, ON_ACCENT, true);
  const std::string hover = image_of(BORDER_STRONG, TEXT, false);
  style.element_create_image("pelmora.switch", normal,
                             {{{"disabled", "selected"}, disabled_on},
                              {{"disabled"}, disabled},
                              {{"selected", "active"}, hover_on},
                              {{"selected"}, on},
                              {{"active"}, hover}},
                             {{"-sticky", ""}});

  // The switch image is the whole indicator: no indicator or focus ring of
  // the check button's own.
  style.layout("TCheckbutton",
               {node("Checkbutton.padding", "nsew",
                     {LayoutNode{"pelmora.switch", {{"-side", "left"}, {"-sticky", ""}}, {}},
                      LayoutNode{"Checkbutton.label", {{"-side", "left"}, {"-sticky", "nsew"}}, {}}})});
  style.configure("TCheckbutton",
                  {{"-background", SURFACE}, {"-foreground", TEXT}, {"-padding", Obj::list({0, px(2)})}});
  style.map("TCheckbutton", "-background", {{{"active"}, SURFACE}});
  style.map("TCheckbutton", "-foreground", {{{"disabled"}, TEXT_3}, {{"active"}, TEXT}});
}

void Theme::_style_progress() {
  const int h = px(6);
  const double r = h / 2.0;
  const int length = 2 * px(3) + px(48);
  // Each pill is painted on the colour it is shown on: a running download
  // redraws its bar several times a second.
  auto pill_on = [&](std::string_view color, std::string_view under) {
    return image(paint(
        length, h,
        {backdrop(length, h, under), Layer{rounded_rect(length / 2.0, r, length / 2.0, r, r), str(color)}}));
  };
  // The rounded ends stay whole; the middle is repeated. The ends are also
  // the trough's padding, so a bar always lies on the trough's opaque middle.
  const Obj ends = Obj::list({px(3), 0, px(3), 0});

  // The progress bar sizes the element whose name ends in "pbar" to its value,
  // inside the one whose name ends in "trough".
  const struct {
    const char* style;
    const char* trough;
    const char* bar;
    std::string_view color;
    std::string_view background;
  } variants[] = {
      {"Horizontal.TProgressbar", "pelmora.trough", "pelmora.pbar", ACCENT, SURFACE},
      {"Process.Horizontal.TProgressbar", "pelmora.trough", "process.pbar", PROCESS, SURFACE},
      {"Done.Horizontal.TProgressbar", "pelmora.trough", "done.pbar", SUCCESS, SURFACE},
      {"Failed.Horizontal.TProgressbar", "pelmora.trough", "failed.pbar", DANGER, SURFACE},
      {"Stopped.Horizontal.TProgressbar", "pelmora.trough", "stopped.pbar", TEXT_3, SURFACE},
      {"Total.Horizontal.TProgressbar", "total.trough", "total.pbar", ACCENT, BG},
  };
  std::vector<std::string> troughs;
  for (const auto& v : variants) {
    if (std::find(troughs.begin(), troughs.end(), v.trough) == troughs.end()) {
      troughs.emplace_back(v.trough);
      style.element_create_image(v.trough, pill_on(SURFACE_3, v.background), {},
                                 {{"-border", ends}, {"-sticky", "ew"}});
    }
    style.element_create_image(v.bar, pill_on(v.color, SURFACE_3), {},
                               {{"-border", ends}, {"-sticky", "nsew"}});
    style.layout(v.style,
                 {node(v.trough, "nsew", {LayoutNode{v.bar, {{"-side", "left"}, {"-sticky", "ns"}}, {}}})});
    style.configure(v.style, {{"-background", v.background}, {"-thickness", h}});
  }
}

void Theme::_style_scrollbar() {
  const int w = px(10);
  const int h = px(64);
  const int inset = px(2);
  const double r = (w - 2 * inset) / 2.0;
  auto thumb = [&](std::string_view color) {
    return image(paint(
        w, h, {Layer{rounded_rect(w / 2.0, h / 2.0, w / 2.0 - inset, h / 2.0 - inset, r), str(color)}}));
  };
  // The thumb's rounded ends stay whole; its middle is repeated.
  const Obj caps = Obj::list({0, px(8), 0, px(8)});
  style.element_create_image("pelmora.vtrough", image(paint(w, h, {})), {},
                             {{"-border", caps}, {"-sticky", "ns"}});
  // The active image comes first: a pressed thumb under the pointer stays in
  // the hover colour.
  style.element_create_image("pelmora.thumb", thumb(BORDER_STRONG),
                             {{{"active"}, thumb(TEXT_3)}, {{"pressed"}, thumb(TEXT_2)}},
                             {{"-border", caps}, {"-sticky", "ns"}});
  for (auto [name, color] :
       {std::pair{"Vertical.TScrollbar", BG}, std::pair{"Log.Vertical.TScrollbar", SURFACE}}) {
    // The scroll bar moves and sizes the element whose name ends in "thumb".
    style.layout(name, {node("pelmora.vtrough", "ns",
                             {LayoutNode{"pelmora.thumb", {{"-expand", 1}, {"-sticky", "ns"}}, {}}})});
    style.configure(name, {{"-background", color}, {"-troughcolor", color}, {"-width", w}});
  }
}

}  // namespace pelmora
