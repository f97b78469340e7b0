// Style gallery: every widget style of the theme in every state it has
// (normal, hover, focus, pressed, disabled, selected), on the backgrounds the
// program puts it on.
//
//   style_gallery [--scale S] [--shot FILE]
//
// --scale builds the theme at a given scale instead of the display's.
// --shot writes a PNG screenshot of the window once everything is drawn, and
// exits: with ImageMagick's "import" on X11, read back through GDI on Windows.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/support.h"
#include "support/window_shot.h"
#include "theme/logo.h"
#include "theme/theme.h"
#include "tk/interp.h"

namespace {

using pelmora::Theme;
using pelmora::tk::Interp;
using pelmora::tk::Obj;

// One column of a widget row: name is the caption, flags are the ttk state flags to set. An empty
// list changes nothing, so the widget keeps the state it was created with.
struct State {
  const char* name;
  std::vector<std::string> flags;
};

// Flags combine, so a pressed button also carries active, as it does under a real pointer.
const std::vector<State> kButtonStates = {
    {"normal", {}},
    {"hover", {"active"}},
    {"focus", {"focus"}},
    {"focus+hover", {"focus", "active"}},
    {"pressed", {"pressed", "active"}},
    {"disabled", {"disabled"}},
};
// Entries are given the flag hover where the other lists use active.
const std::vector<State> kEntryStates = {
    {"normal", {}}, {"hover", {"hover"}}, {"focus", {"focus"}}, {"disabled", {"disabled"}}};
// Every entry includes readonly, so the boxes are shown as pure pick lists, without free typing.
const std::vector<State> kComboStates = {
    {"normal", {"readonly"}},
    {"hover", {"readonly", "active"}},
    {"focus", {"readonly", "focus"}},
    {"focus+hover", {"readonly", "focus", "active"}},
    {"disabled", {"readonly", "disabled"}},
};
// On and off are paired with each condition, because selected is a flag of its own beside active
// and disabled.
const std::vector<State> kSwitchStates = {
    {"off", {}},
    {"on", {"selected"}},
    {"hover off", {"active"}},
    {"hover on", {"selected", "active"}},
    {"disabled off", {"disabled"}},
    {"disabled on", {"disabled", "selected"}},
};
const std::vector<State> kThumbStates = {{"normal", {}}, {"hover", {"active"}}, {"pressed", {"pressed"}}};

// Builds the window in three steps that must run in order: build() creates the widgets and records
// the wanted flags in states_, park_pointer() moves the mouse out of the way, and apply_states()
// sets the flags. Setting them earlier would let pointer events change them again. The interpreter
// and the theme are held by reference and must outlive the gallery.
class Gallery {
 public:
  Gallery(Interp& tk, Theme& theme) : tk_(tk), theme_(theme) {}

  // Call it once, as the widget paths are fixed and Tk refuses a path that already exists. The
  // running row number goes through the helpers, each of which returns the next free row.
  void build() {
    tk_.call("wm", "title", ".", "Pelmora style gallery");
    tk_.call(".", "configure", "-background", pelmora::BG);
    const int pad = theme_.px(12);

    // On the window background.
    tk_.call("ttk::frame", ".bg", "-padding", pad);
    tk_.call("grid", ".bg", "-row", 0, "-column", 0, "-sticky", "nsew");
    // Gives all spare width to the only column, so both areas stretch with the window.
    tk_.call("grid", "columnconfigure", ".", 0, "-weight", 1);
    int row = 0;
    std::string header = ".bg.header";
    tk_.call("ttk::frame", header);
    // Kept in a member as the name under which the label refers to the image.
    logo_ = theme_.image(pelmora::paint_logo(theme_.px(34)));
    tk_.call("ttk::label", header + ".logo", "-image", logo_);
    tk_.call("ttk::label", header + ".title", "-text", "Pelmora", "-style", "Heading.TLabel");
    // A pair means left and right padding: nothing before the widget and a gap of 8 scaled pixels
    // after it.
    tk_.call("pack", header + ".logo", header + ".title", "-side", "left", "-padx",
             Obj::list({0, theme_.px(8)}));
    int col = 0;
    for (const char* icon :
         {pelmora::ICON_PLAY, pelmora::ICON_PAUSE, pelmora::ICON_RETRY, pelmora::ICON_CLOSE,
          pelmora::ICON_FOLDER, pelmora::ICON_SETTINGS, pelmora::ICON_LOG, pelmora::ICON_LINK,
          pelmora::ICON_VIDEO, pelmora::ICON_MUSIC, pelmora::ICON_DOWNLOAD}) {
      std::string b = header + ".icon" + std::to_string(col++);
      tk_.call("ttk::button", b, "-text", icon, "-style", "Icon.TButton");
      tk_.call("pack", b, "-side", "left");
    }
    tk_.call("grid", header, "-row", row++, "-column", 0, "-columnspan", 8, "-sticky", "w");

    row = label_row(".bg", row,
                    {{"TLabel", "Обычный"},
                     {"Muted.TLabel", "Приглушённый"},
                     {"Dim.TLabel", "Тусклый"},
                     {"Section.TLabel", "Раздел"},
                     {"Notice.TLabel", "Уведомление"},
                     {"EmptyIcon.TLabel", pelmora::ICON_DOWNLOAD}});
    row = state_header(".bg", row, kButtonStates);
    row = state_row(".bg", row, "TButton", "ttk::button", "Очистить", kButtonStates);
    row = state_row(".bg", row, "Notice.TButton", "ttk::button", "Обновить", kButtonStates);
    row = state_row(".bg", row, "Icon.TButton", "ttk::button", pelmora::ICON_SETTINGS, kButtonStates);
    // Starts in column 1, under the first button state, since column 0 holds the style names.
    tk_.call("ttk::progressbar", ".bg.total", "-style", "Total.Horizontal.TProgressbar", "-value", 60,
             "-length", theme_.px(240));
    tk_.call("grid", ".bg.total", "-row", row++, "-column", 1, "-columnspan", 3, "-sticky", "w", "-pady",
             theme_.px(4));
    // Rows 2 to 5 are the state captions and the three button rows, and the six button states fill
    // columns 1 to 6, so column 7 is the first free one. Adding a row or a state means changing
    // these numbers.
    scrollbars(".bg", "Vertical.TScrollbar", 2, 7, 4);

    // On a panel.
    tk_.call("ttk::frame", ".panel", "-style", "Panel.TFrame", "-padding", pad);
    tk_.call("grid", ".panel", "-row", 1, "-column", 0, "-sticky", "nsew", "-padx", pad, "-pady",
             Obj::list({0, pad}));
    std::string in = ".panel.in";
    tk_.call("ttk::frame", in, "-style", "Inner.TFrame");
    tk_.call("pack", in, "-fill", "both", "-expand", 1);
    // The inner frame has a grid of its own, so counting starts again at 0.
    row = 0;
    row = label_row(in, row,
                    {{"Panel.TLabel", "Подпись"},
                     {"PanelDim.TLabel", "Подсказка"},
                     {"PanelNotice.TLabel", "Уведомление"},
                     {"Message.TLabel", "Сообщение"}});
    row = label_row(in, row,
                    {{"CardTitle.TLabel", "Заголовок"},
                     {"CardMeta.TLabel", "1080p · MP4"},
                     {"CardStatus.TLabel", "Загрузка 42%"}});
    row = state_header(in, row, kButtonStates);
    row = state_row(in, row, "Panel.TButton", "ttk::button", "Вставить", kButtonStates);
    row = state_row(in, row, "Accent.TButton", "ttk::button", "Скачать", kButtonStates);
    row = state_row(in, row, "CardIcon.TButton", "ttk::button", pelmora::ICON_FOLDER, kButtonStates);
    row = state_row(in, row, "TEntry", "ttk::entry", "", kEntryStates);
    row = state_row(in, row, "TCombobox", "ttk::combobox", "", kComboStates);
    row = state_row(in, row, "TCheckbutton", "ttk::checkbutton", "H.264", kSwitchStates);
    // Progress bars at the left, link inputs and cards in the middle, log
    // scroll bars at the right.
    std::string bars = in + ".bars";
    tk_.call("ttk::frame", bars, "-style", "Inner.TFrame");
    // The bars show 25, 40, 55, 70 and 85 percent, so each style is seen at a different fill.
    int value = 25, bar_row = 0;
    for (const char* style :
         {"Horizontal.TProgressbar", "Process.Horizontal.TProgressbar", "Done.Horizontal.TProgressbar",
          "Failed.Horizontal.TProgressbar", "Stopped.Horizontal.TProgressbar"}) {
      std::string name = bars + ".pb" + std::to_string(bar_row);
      tk_.call("ttk::label", name + "l", "-text", style, "-style", "PanelDim.TLabel");
      tk_.call("ttk::progressbar", name, "-style", style, "-value", value, "-length", theme_.px(200));
      value += 15;
      // Each style takes two rows, caption above bar: the third one, with bar_row 2, uses rows 4
      // and 5.
      tk_.call("grid", name + "l", "-row", 2 * bar_row, "-column", 0, "-sticky", "w");
      tk_.call("grid", name, "-row", 2 * bar_row + 1, "-column", 0, "-sticky", "w", "-pady", theme_.px(2));
      ++bar_row;
    }
    tk_.call("grid", bars, "-row", row, "-column", 0, "-columnspan", 2, "-sticky", "nw");
    std::string boxes = in + ".boxes";
    tk_.call("ttk::frame", boxes, "-style", "Inner.TFrame");
    // Both helpers place their frames in the grid of boxes, inputs in row 0 and cards in row 1, so
    // the two share column widths.
    inputs(boxes);
    cards(boxes);
    tk_.call("grid", boxes, "-row", row, "-column", 2, "-columnspan", 4, "-sticky", "nw");
    // Shares the row with bars in columns 0 and 1 and boxes in columns 2 to 5, which leaves column
    // 6.
    scrollbars(in, "Log.Vertical.TScrollbar", row, 6, 1);
  }

  // Keeps the pointer away from the widgets, so hover states stay as set.
  void park_pointer() {
    // Until the window has been laid out, winfo reports a size of 1 x 1.
    tk_.update();
    int w = static_cast<int>(tk_.call("winfo", "width", ".").to_int());
    int h = static_cast<int>(tk_.call("winfo", "height", ".").to_int());
    // With -warp the real pointer moves too. The target is two pixels inside the lower right
    // corner: 798, 598 in a window of 800 x 600.
    tk_.call("event", "generate", ".", "<Motion>", "-warp", 1, "-x", w - 2, "-y", h - 2);
    // Handles the events this move causes before any state is set by hand.
    tk_.update();
  }

  void apply_states() {
    // The state command changes just the flags it is given and leaves the others alone. The update
    // afterwards redraws the widgets, so a screenshot taken next shows the new states.
    for (const auto& [path, flags] : states_) tk_.call(path, "state", Obj::strings(flags));
    tk_.update();
  }

 private:
  // Lays out pairs of style and text from left to right. Row and column go into the widget name,
  // as in .bg.l1_0, which keeps names unique as long as no row is used twice.
  int label_row(const std::string& parent, int row, std::vector<std::pair<std::string, std::string>> labels) {
    int col = 0;
    for (const auto& [style, text] : labels) {
      std::string name = parent + ".l" + std::to_string(row) + "_" + std::to_string(col);
      tk_.call("ttk::label", name, "-text", text, "-style", style);
      tk_.call("grid", name, "-row", row, "-column", col++, "-sticky", "w", "-padx", theme_.px(4), "-pady",
               theme_.px(3));
    }
    return row + 1;
  }

  int state_header(const std::string& parent, int row, const std::vector<State>& states) {
    std::string dim = parent == ".bg" ? "Dim.TLabel" : "PanelDim.TLabel";
    // Column 0 is left empty because state_row() puts the style name there; the captions then
    // stand above the widgets.
    int col = 1;
    for (const State& s : states) {
      std::string name = parent + ".h" + std::to_string(row) + "_" + std::to_string(col);
      tk_.call("ttk::label", name, "-text", s.name, "-style", dim);
      tk_.call("grid", name, "-row", row, "-column", col++);
    }
    return row + 1;
  }

  // Creates one widget for each state and stores its path with its flags for apply_states(). The
  // kind is the Tk command that makes the widget. The prefixes c and w keep these names apart from
  // the l and h of the other row helpers.
  int state_row(const std::string& parent, int row, const std::string& style, const std::string& kind,
                const std::string& text, const std::vector<State>& states) {
    std::string dim = parent == ".bg" ? "Dim.TLabel" : "PanelDim.TLabel";
    std::string caption = parent + ".c" + std::to_string(row);
    // The caption is the style's own name, so a widget in the window can be traced back to the
    // theme.
    tk_.call("ttk::label", caption, "-text", style, "-style", dim);
    tk_.call("grid", caption, "-row", row, "-column", 0, "-sticky", "w", "-padx",
             Obj::list({0, theme_.px(8)}));
    int col = 1;
    for (const State& s : states) {
      std::string name = parent + ".w" + std::to_string(row) + "_" + std::to_string(col);
      if (kind == "ttk::entry") {
        tk_.call(kind, name, "-style", style, "-width", 12);
        // Must happen before the states are applied, since a disabled entry ignores insert. The
        // text names the state, and the text parameter is not used for this kind.
        tk_.call(name, "insert", 0, std::string("Поле ") + s.name);
      } else if (kind == "ttk::combobox") {
        tk_.call(kind, name, "-style", style, "-width", 10, "-values", Obj::list({"1080p", "720p"}));
        // Selects a value from the script, as the parameter text does not reach a combobox either.
        tk_.call(name, "set", "1080p");
      } else if (kind == "ttk::checkbutton") {
        tk_.call(kind, name, "-style", style, "-text", text);
      } else {
        tk_.call(kind, name, "-style", style, "-text", text);
      }
      tk_.call("grid", name, "-row", row, "-column", col++, "-padx", theme_.px(4), "-pady", theme_.px(4),
               "-sticky", "w");
      // Only noted here: flags set now could be altered by the pointer before park_pointer() has
      // run.
      states_.emplace_back(name, s.flags);
    }
    return row + 1;
  }

  void inputs(const std::string& parent) {
    int col = 0;
    for (const char* style : {"Input.TFrame", "InputFocus.TFrame"}) {
      std::string outer = parent + ".input" + std::to_string(col);
      // The padding leaves a strip of the outer frame visible around the inner one, which acts as
      // the border. Only this outer style differs between the normal and the focused input.
      tk_.call("ttk::frame", outer, "-style", style, "-padding", theme_.px(2));
      std::string inner = outer + ".in";
      tk_.call("ttk::frame", inner, "-style", "InputInner.TFrame", "-padding", theme_.px(6));
      tk_.call("ttk::label", inner + ".icon", "-text", pelmora::ICON_LINK, "-style", "InputIcon.TLabel");
      tk_.call("ttk::label", inner + ".text", "-text", "Вставьте ссылки", "-style", "Placeholder.TLabel");
      tk_.call("pack", inner + ".icon", inner + ".text", "-side", "left", "-padx", theme_.px(4));
      tk_.call("pack", inner, "-fill", "both", "-expand", 1);
      tk_.call("grid", outer, "-row", 0, "-column", col, "-sticky", "ew", "-padx", theme_.px(4), "-pady",
               theme_.px(4));
      ++col;
    }
  }

  // The column number also selects the content: 0 is a video in progress, with a pause button and
  // the bar at 40, and 1 is a finished song, with a play button and the bar at 80.
  void cards(const std::string& parent) {
    int col = 0;
    for (const char* style : {"Card.TFrame", "CardSelected.TFrame"}) {
      std::string card = parent + ".card" + std::to_string(col);
      tk_.call("ttk::frame", card, "-style", style, "-padding", theme_.px(10));
      std::string in = card + ".in";
      tk_.call("ttk::frame", in, "-style", "Inner.TFrame");
      tk_.call("ttk::label", in + ".thumb", "-text", col ? pelmora::ICON_MUSIC : pelmora::ICON_VIDEO, "-font",
               theme_.font_icon_large, "-style", "CardMeta.TLabel");
      tk_.call("ttk::label", in + ".title", "-text", col ? "Песня" : "Видео", "-style", "CardTitle.TLabel");
      tk_.call("ttk::label", in + ".meta", "-text", "720p · 12,4 МБ", "-style", "CardMeta.TLabel");
      tk_.call("ttk::progressbar", in + ".bar", "-value", 40 + 40 * col, "-length", theme_.px(120), "-style",
               col ? "Done.Horizontal.TProgressbar" : "Horizontal.TProgressbar");
      tk_.call("ttk::button", in + ".b1", "-text", col ? pelmora::ICON_PLAY : pelmora::ICON_PAUSE, "-style",
               "CardIcon.TButton");
      tk_.call("ttk::button", in + ".b2", "-text", pelmora::ICON_CLOSE, "-style", "CardIcon.TButton");
      // Spans the title, meta and bar rows, as do the two buttons, so that these are centred
      // beside the three lines.
      tk_.call("grid", in + ".thumb", "-row", 0, "-column", 0, "-rowspan", 3, "-padx",
               Obj::list({0, theme_.px(8)}));
      tk_.call("grid", in + ".title", "-row", 0, "-column", 1, "-sticky", "w");
      tk_.call("grid", in + ".meta", "-row", 1, "-column", 1, "-sticky", "w");
      tk_.call("grid", in + ".bar", "-row", 2, "-column", 1, "-sticky", "ew");
      tk_.call("grid", in + ".b1", "-row", 0, "-column", 2, "-rowspan", 3);
      tk_.call("grid", in + ".b2", "-row", 0, "-column", 3, "-rowspan", 3);
      tk_.call("pack", in, "-fill", "both", "-expand", 1);
      tk_.call("grid", card, "-row", 1, "-column", col, "-sticky", "ew", "-padx", theme_.px(4), "-pady",
               theme_.px(4));
      ++col;
    }
  }

  // The holder's name is fixed, so a parent can take only one such group.
  void scrollbars(const std::string& parent, const std::string& style, int row, int column, int rowspan) {
    std::string holder = parent + ".sb";
    tk_.call("ttk::frame", holder, "-style", parent == ".bg" ? "TFrame" : "Inner.TFrame");
    int col = 0;
    for (const State& s : kThumbStates) {
      std::string sb = holder + ".s" + std::to_string(col++);
      tk_.call("ttk::scrollbar", sb, "-orient", "vertical", "-style", style);
      // The two numbers are the visible part as fractions from 0 to 1. col has already been
      // raised, so the bars get 0.1 to 0.5, 0.2 to 0.6 and 0.3 to 0.7: thumbs of equal length at
      // different heights.
      tk_.call(sb, "set", 0.1 * col, 0.1 * col + 0.4);
      tk_.call("pack", sb, "-side", "left", "-fill", "y", "-padx", theme_.px(6));
      states_.emplace_back(sb, s.flags);
    }
    // Sticking to top and bottom makes the holder as tall as the rows it spans, and the bars fill
    // that height.
    tk_.call("grid", holder, "-row", row, "-column", column, "-rowspan", rowspan, "-sticky", "ns", "-padx",
             theme_.px(8));
  }

  Interp& tk_;
  Theme& theme_;
  std::string logo_;
  // Widget path and flags, added by state_row() and scrollbars() and read by apply_states().
  // Widgets without an entry stay in their initial state.
  std::vector<std::pair<std::string, std::vector<std::string>>> states_;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<double> scale;
  std::optional<std::string> shot;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that comes last, without its value, falls through to the usage message and exit
    // code 2.
    if (a == "--scale" && i + 1 < argc) {
      scale = std::strtod(argv[++i], nullptr);
    } else if (a == "--shot" && i + 1 < argc) {
      shot = argv[++i];
    } else {
      std::fprintf(stderr, "usage: style_gallery [--scale S] [--shot FILE]\n");
      return 2;
    }
  }
  try {
    // Declared in order of dependence. Destruction runs backwards, so the interpreter outlives the
    // theme and the gallery that refer to it, and the try block also covers errors while these are
    // constructed.
    Interp tk;
    Theme theme = scale ? Theme(tk, *scale) : Theme(tk);
    Gallery gallery(tk, theme);
    gallery.build();
    gallery.park_pointer();
    gallery.apply_states();
    // Without a file name the window stays open for viewing until the main loop ends.
    if (!shot) {
      tk.main_loop();
      return 0;
    }
    // The exit code tells a calling script whether the picture was written: 0 for success, 1 for
    // failure, the same as for an exception.
    return pelmora::test::write_screenshot(tk, ".", *shot) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "style_gallery: %s\n", e.what());
    return 1;
  }
}
