/*
 * Builds a popup menu that does no editing itself: an entry sends its virtual event to the field,
 * whose right-button binding opens the menu.
 */
#include "widgets/edit_menu.h"

#include <string_view>

#include "theme/theme.h"

namespace pelmora {

void edit_menu(const tk::Window& field) {
  static constexpr std::string_view kName = "edit_menu";
  // The menu's name is fixed, so a second call for the same field must free the path before
  // creating it again.
  tk::Window(field.interp(), field.child_path(kName)).destroy();
  tk::Window menu = field.create("menu", kName,
                                 {{"-tearoff", 0},
                                  {"-background", SURFACE_2},
                                  {"-foreground", TEXT},
                                  {"-activebackground", SURFACE_3},
                                  {"-activeforeground", TEXT},
                                  {"-borderwidth", 0}});
  static constexpr std::pair<std::string_view, std::string_view> kCommands[] = {
      {"Вырезать", "<<Cut>>"},
      {"Копировать", "<<Copy>>"},
      {"Вставить", "<<Paste>>"},
      {"Выделить всё", "<<SelectAll>>"},
  };
  for (const auto& [label, event] : kCommands) {
    // `event` views a string literal, so the copy stays valid when the command runs after this
    // function returned.
    menu.call("add", "command", "-label", label, "-command",
              menu.command([field, event = event] { field.event_generate(event); }));
  }
  field.bind("<Button-3>", [field, menu](const tk::Event& e) {
    field.focus();
    field.interp().call("tk_popup", menu.path(), e.root_x, e.root_y);
  });
}

}  // namespace pelmora
