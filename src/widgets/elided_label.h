// A ttk label that never widens its window for a long text: it shows as much
// of its full text as fits its current width and ends a cut text with "…".
//
// The label asks for a width of one character, so its place in the layout
// never depends on its text; whoever lays it out stretches it (grid with
// sticky "ew"). It re-elides only when its text or its width really changes:
// callers set the same texts many times a second, and an equal text costs a
// comparison and nothing else.
//
// Thread safety: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tk/obj.h"
#include "tk/text_measure.h"
#include "tk/window.h"

namespace pelmora {

// The ellipsis that ends a cut text (U+2026).
inline constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

// `text` (UTF-8) cut to fit `width` pixels as measured by `measure`: the whole
// text when the width is 1 or less or the text fits; otherwise the longest
// prefix of whole characters (never splitting a character cluster such as a
// letter and its combining marks) with its trailing white space removed and
// "…" appended that fits, or "…" alone when nothing fits. The prefix is found
// by binary search over the character clusters.
std::string elide_text(std::string_view text, int width, const std::function<int(std::string_view)>& measure);

class ElidedLabel {
 public:
  // Creates the ttk label `name` in `parent` with `font`, a width of one
  // character and the further `options` (such as -style), then shows `text`.
  ElidedLabel(const tk::Window& parent, std::string_view name, std::string font, std::string_view text = {},
              const tk::Options& options = {});
  // Destroys the label. Never throws.
  ~ElidedLabel();
  ElidedLabel(const ElidedLabel&) = delete;
  ElidedLabel& operator=(const ElidedLabel&) = delete;

  // The Tk label, for geometry management and styling (never set -text on it).
  const tk::Window& window() const { return _label; }
  const std::string& path() const { return _label.path(); }

  // The full, uncut text.
  const std::string& full_text() const { return _text; }
  // Shows `text`, elided to the current width. An equal text does nothing.
  void set_text(std::string_view text);

 private:
  void _on_configure(int width);
  void _show();

  tk::Window _label;
  std::string _font;
  tk::TextMeasure _measure;
  std::string _text;
  int _width = 0;
};

}  // namespace pelmora
