#include "widgets/elided_label.h"

#include <utf8proc.h>

#include <vector>

#include "engine/unicode_text.h"

namespace pelmora {

namespace {

// One code point of `text` at `at`: its value (-1 for a byte that does not
// start valid UTF-8, which then stands alone) and its length in bytes.
struct CodePoint {
  utf8proc_int32_t value;
  std::size_t size;
};

CodePoint code_point_at(std::string_view text, std::size_t at) {
  utf8proc_int32_t c = -1;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                        static_cast<utf8proc_ssize_t>(text.size() - at), &c);
  if (n <= 0) return {-1, 1};
  return {c, static_cast<std::size_t>(n)};
}

// The byte offsets where the character clusters of `text` end (extended
// grapheme clusters: a letter with its combining marks, an emoji sequence,
// CR LF), in order; the last is text.size().
std::vector<std::size_t> cluster_ends(std::string_view text) {
  std::vector<std::size_t> ends;
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  for (std::size_t at = 0; at < text.size();) {
    CodePoint cp = code_point_at(text, at);
    if (at > 0 &&
        (previous < 0 || cp.value < 0 || utf8proc_grapheme_break_stateful(previous, cp.value, &state)))
      ends.push_back(at);
    if (cp.value < 0) state = 0;
    previous = cp.value;
    at += cp.size;
  }
  if (!text.empty()) ends.push_back(text.size());
  return ends;
}

// True when the cluster `cluster` consists of white space only.
bool all_space(std::string_view cluster) {
  for (std::size_t at = 0; at < cluster.size();) {
    CodePoint cp = code_point_at(cluster, at);
    if (cp.value < 0 || !is_space(static_cast<char32_t>(cp.value))) return false;
    at += cp.size;
  }
  return true;
}

}  // namespace

std::string elide_text(std::string_view text, int width,
                       const std::function<int(std::string_view)>& measure) {
  if (width <= 1 || measure(text) <= width) return std::string(text);
  const std::vector<std::size_t> ends = cluster_ends(text);
  // The first n clusters, without the white space clusters directly before
  // the ellipsis, then the ellipsis.
  auto candidate = [&](std::size_t n) {
    while (n > 0 && all_space(text.substr(n > 1 ? ends[n - 2] : 0, ends[n - 1] - (n > 1 ? ends[n - 2] : 0))))
      --n;
    std::string out(text.substr(0, n > 0 ? ends[n - 1] : 0));
    out += ELLIPSIS;
    return out;
  };
  std::size_t low = 0, high = ends.size();
  while (low < high) {
    std::size_t middle = (low + high + 1) / 2;
    if (measure(candidate(middle)) <= width)
      low = middle;
    else
      high = middle - 1;
  }
  return candidate(low);
}

ElidedLabel::ElidedLabel(const tk::Window& parent, std::string_view name, std::string font,
                         std::string_view text, const tk::Options& options)
    : _label([&] {
        tk::Options all{{"-font", font}, {"-width", 1}};
        all.insert(all.end(), options.begin(), options.end());
        return parent.create("ttk::label", name, all);
      }()),
      _font(std::move(font)),
      _measure(parent.interp(), _font) {
  try {
    _label.bind("<Configure>", [this](const tk::Event& e) { _on_configure(e.width); });
    // The label starts empty, so only a non-empty text needs showing.
    set_text(text);
  } catch (...) {
    _label.destroy();
    throw;
  }
}

ElidedLabel::~ElidedLabel() {
  try {
    _label.destroy();
  } catch (...) {
    // The label goes with its parent anyway.
  }
}

void ElidedLabel::set_text(std::string_view text) {
  if (text == _text) return;
  _text = text;
  _show();
}

void ElidedLabel::_on_configure(int width) {
  if (width == _width) return;
  _width = width;
  _show();
}

void ElidedLabel::_show() {
  _label.configure(
      {{"-text", elide_text(_text, _width, [this](std::string_view s) { return _measure.width(s); })}});
}

}  // namespace pelmora
