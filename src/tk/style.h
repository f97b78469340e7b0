// The ttk style database ("ttk::style"), through values instead of script.
//
// Thread safety: as Interp, UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tk/interp.h"

namespace pelmora::tk {

// One node of a ttk layout: an element with its options (-side, -sticky,
// -expand, ...) and the nodes it contains.
struct LayoutNode {
  std::string element;
  Options options;
  std::vector<LayoutNode> children;
};
// A layout: the list of its top-level nodes as Tk reads it.
Obj layout_spec(const std::vector<LayoutNode>& nodes);

// A state image: the state spec (e.g. {"focus", "active"}) and the image
// shown when it matches. Tk tries them in order.
struct StateImage {
  std::vector<std::string> states;
  std::string image;
};
// A state map entry: the state spec and the option's value in it.
struct StateValue {
  std::vector<std::string> states;
  Obj value;
};

class Style {
 public:
  explicit Style(Interp& interp) : interp_(interp) {}

  void theme_create(std::string_view name, std::string_view parent);
  void theme_use(std::string_view name);
  std::vector<std::string> theme_names();

  void configure(std::string_view style, const Options& options);
  // The options set on the style, as Tk reports them (-option value ...).
  Obj configure(std::string_view style);
  void map(std::string_view style, std::string_view option, const std::vector<StateValue>& values);
  Obj map(std::string_view style);
  void layout(std::string_view style, const std::vector<LayoutNode>& nodes);
  Obj layout(std::string_view style);
  // The value an option takes for a style in a state (Tk's inheritance applied).
  Obj lookup(std::string_view style, std::string_view option, const std::vector<std::string>& state = {});

  // An element of the "image" kind: `normal`, then the state images in order.
  void element_create_image(std::string_view name, std::string_view normal,
                            const std::vector<StateImage>& states, const Options& options);
  std::vector<std::string> element_names();
  std::vector<std::string> element_options(std::string_view element);

 private:
  Interp& interp_;
};

}  // namespace pelmora::tk
