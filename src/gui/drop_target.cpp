#include "gui/drop_target.h"

#include "gui/link_field.h"

namespace pelmora {

namespace {

// What tkdnd's bindings return: the action the drop will take.
constexpr std::string_view COPY = "copy";

}  // namespace

DropTarget::DropTarget(tk::Interp& tk, Theme& theme, const tk::Window& list_area, LinkField& field,
                       std::function<void(std::string_view)> add_text,
                       std::function<void(std::string_view)> log)
    : tk_(tk), field_(field), add_text_(std::move(add_text)), log_(std::move(log)), list_area_(list_area) {
  try {
    tk_.call("package", "require", PACKAGE);
  } catch (const tk::TclError& e) {
    log_("Перетаскивание ссылок в окно недоступно: не загружен пакет tkdnd (" + e.result() + ").");
    return;
  }
  available_ = true;
  edge_width_ = theme.px(2);
  for (const char* name : {"drop_top", "drop_bottom", "drop_left", "drop_right"})
    edges_.push_back(list_area.create("ttk::frame", name, {{"-style", "DropEdge.TFrame"}}));

  // The commands live as long as the main window. tkdnd fills in a binding's
  // fields itself: the dropped data as one list element, the others as
  // numbers and window paths.
  enter_command_ = tk_.command_for(".", [this] {
    show_border(true);
    return std::string(COPY);
  });
  leave_command_ = tk_.command_for(".", [this] {
    show_border(false);
    pointer_.reset();
  });
  // Where the pointer is, in the screen's coordinates: tkdnd tells a drop
  // only the window that took it, not the place.
  position_command_ = tk_.command_for(".", [this](tk::Args args) {
    if (args.size() == 2) pointer_ = {args[0].str(), args[1].str()};
    return std::string(COPY);
  });
  drop_text_command_ = tk_.command_for(".", [this](tk::Args args) {
    show_border(false);
    if (args.size() == 2) on_drop(args[0].str(), args[1].str());
    return std::string(COPY);
  });
  // A URI list (a link dragged from a browser's address bar, files from a
  // file manager) arrives as a list of its entries.
  drop_list_command_ = tk_.command_for(".", [this](tk::Args args) {
    show_border(false);
    if (args.size() == 2) {
      std::string text;
      try {
        for (const std::string& entry : args[1].to_strings()) text += entry + "\n";
      } catch (const tk::TclError&) {
        // Not a list after all: the text as it came.
        text = args[1].str();
      }
      on_drop(args[0].str(), text);
    }
    return std::string(COPY);
  });
  register_window(".", /*tree=*/true);
  // Windows made later (the cards of new jobs) are registered when first
  // shown: every window of the main window has "." among its binding tags.
  tk_.bind(
      ".", "<Map>", {"%W"},
      [this](tk::Args args) {
        if (!args.empty()) register_window(args[0].str(), /*tree=*/false);
      },
      /*add=*/true);
}

void DropTarget::register_window(const std::string& path, bool tree) {
  // Only the main window's own windows: dialogs and menus take no drops.
  if (tk_.call("winfo", "toplevel", path).str() != ".") return;
  // tkdnd keeps a registered window's types in this binding; a window made
  // anew under an old name has none.
  if (tk_.call("bind", path, "<<DropTargetTypes>>").str().empty()) {
    tk_.call("tkdnd::drop_target", "register", path, tk::Obj::list({"DND_Text", "DND_Files"}));
    // The scripts are lists of a command of this program and tkdnd's field
    // names: no data goes into them.
    tk_.call("bind", path, "<<DropEnter>>", tk::Obj::list({enter_command_}));
    tk_.call("bind", path, "<<DropPosition>>", tk::Obj::list({position_command_, "%X", "%Y"}));
    tk_.call("bind", path, "<<DropLeave>>", tk::Obj::list({leave_command_}));
    tk_.call("bind", path, "<<Drop>>", tk::Obj::list({drop_text_command_, "%W", "%D"}));
    tk_.call("bind", path, "<<Drop:DND_Files>>", tk::Obj::list({drop_list_command_, "%W", "%D"}));
  }
  if (!tree) return;
  for (const std::string& child : tk_.call("winfo", "children", path).to_strings())
    register_window(child, true);
}

void DropTarget::show_border(bool shown) {
  const tk::Obj area(list_area_->path());
  const int w = edge_width_;
  if (!shown) {
    for (const tk::Window& edge : edges_) tk_.call("place", "forget", edge.path());
    return;
  }
  tk_.call("place", edges_[0].path(), "-in", area, "-x", 0, "-y", 0, "-relwidth", 1, "-height", w);
  tk_.call("place", edges_[1].path(), "-in", area, "-x", 0, "-rely", 1, "-y", -w, "-relwidth", 1, "-height",
           w);
  tk_.call("place", edges_[2].path(), "-in", area, "-x", 0, "-y", 0, "-relheight", 1, "-width", w);
  tk_.call("place", edges_[3].path(), "-in", area, "-relx", 1, "-x", -w, "-y", 0, "-relheight", 1, "-width",
           w);
  for (const tk::Window& edge : edges_) tk_.call("raise", edge.path());
}

void DropTarget::on_drop(std::string_view target, const std::string& text) {
  // The window under the pointer: tkdnd's target may be a window that holds
  // it.
  std::string window(target);
  if (pointer_) window = tk_.call("winfo", "containing", pointer_->first, pointer_->second).str();
  pointer_.reset();
  if (field_.holds(window)) {
    field_.insert_text(text);
  } else {
    add_text_(text);
    // tkdnd gave the keyboard focus to the window that took the drag.
    field_.focus();
  }
}

}  // namespace pelmora
