// The right-click menu of a text field with the four editing commands, which
// the toolkit does not offer by itself.
//
// Each command generates its virtual event on the field, so that the field's
// own handling runs (a field whose paste the program takes over pastes the
// program's way from the menu too). The commands are always enabled.
//
// Thread safety: UI thread only.
#pragma once

#include "tk/window.h"

namespace pelmora {

// Gives `field` (an entry or a text widget) its menu: a Tk menu that is a
// child of the field, lives and dies with it, and opens at the pointer on
// <Button-3> after the field has taken the keyboard focus. Replaces an
// earlier <Button-3> binding of the field, and an earlier menu of this kind.
void edit_menu(const tk::Window& field);

}  // namespace pelmora
