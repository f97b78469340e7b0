/*
 * Builds ttk::style commands as separate values and runs them through the interpreter. Options are
 * flattened into alternating names and values, while state specs, maps and layouts become nested
 * lists that reach Tcl as one argument each. The calls that change a style ignore the command's
 * result; the queries return it as an Obj or as strings.
 */
#include "tk/style.h"

namespace pelmora::tk {

namespace {

void append_options(std::vector<Obj>& out, const Options& options) {
  for (const auto& [name, value] : options) {
    out.emplace_back(name);
    out.push_back(value);
  }
}

// Writes sibling nodes one after another into the same list and recurses through layout_spec for
// their children. A node "a" with -side left and a child "b" gives: a -side left -children {b}. A
// leaf gets no -children word.
void append_nodes(std::vector<Obj>& out, const std::vector<LayoutNode>& nodes) {
  for (const LayoutNode& node : nodes) {
    out.emplace_back(node.element);
    append_options(out, node.options);
    if (!node.children.empty()) {
      out.emplace_back("-children");
      out.push_back(layout_spec(node.children));
    }
  }
}

}  // namespace

Obj layout_spec(const std::vector<LayoutNode>& nodes) {
  std::vector<Obj> words;
  append_nodes(words, nodes);
  return Obj::list(words);
}

void Style::theme_create(std::string_view name, std::string_view parent) {
  interp_.call("ttk::style", "theme", "create", name, "-parent", parent);
}

void Style::theme_use(std::string_view name) { interp_.call("ttk::style", "theme", "use", name); }

std::vector<std::string> Style::theme_names() {
  return interp_.call("ttk::style", "theme", "names").to_strings();
}

// With empty options this sends the same command as the query overload below, so it changes
// nothing.
void Style::configure(std::string_view style, const Options& options) {
  std::vector<Obj> argv = {"ttk::style", "configure", style};
  append_options(argv, options);
  interp_.call_argv(argv);
}

Obj Style::configure(std::string_view style) { return interp_.call("ttk::style", "configure", style); }

// The spec alternates states and value: {"active", "!disabled"} with red gives {{active !disabled}
// red}. Tk takes the first entry that matches, so specific states go before general ones, and an
// empty state list, which matches any state, goes last.
void Style::map(std::string_view style, std::string_view option, const std::vector<StateValue>& values) {
  std::vector<Obj> spec;
  for (const StateValue& v : values) {
    spec.push_back(Obj::strings(v.states));
    spec.push_back(v.value);
  }
  interp_.call("ttk::style", "map", style, option, Obj::list(spec));
}

Obj Style::map(std::string_view style) { return interp_.call("ttk::style", "map", style); }

void Style::layout(std::string_view style, const std::vector<LayoutNode>& nodes) {
  interp_.call("ttk::style", "layout", style, layout_spec(nodes));
}

Obj Style::layout(std::string_view style) { return interp_.call("ttk::style", "layout", style); }

Obj Style::lookup(std::string_view style, std::string_view option, const std::vector<std::string>& state) {
  return interp_.call("ttk::style", "lookup", style, option, Obj::strings(state));
}

void Style::element_create_image(std::string_view name, std::string_view normal,
                                 const std::vector<StateImage>& states, const Options& options) {
  // The default image stands alone at the front and each state adds two words, so two states make
  // 1 + 2 * 2 = 5.
  std::vector<Obj> spec = {normal};
  for (const StateImage& s : states) {
    spec.push_back(Obj::strings(s.states));
    spec.emplace_back(s.image);
  }
  std::vector<Obj> argv = {"ttk::style", "element", "create", name, "image", Obj::list(spec)};
  append_options(argv, options);
  interp_.call_argv(argv);
}

std::vector<std::string> Style::element_names() {
  return interp_.call("ttk::style", "element", "names").to_strings();
}

std::vector<std::string> Style::element_options(std::string_view element) {
  return interp_.call("ttk::style", "element", "options", element).to_strings();
}

}  // namespace pelmora::tk
