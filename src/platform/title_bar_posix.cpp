#include "platform/title_bar.h"

namespace pelmora::platform {

// X11 window managers draw the title bar themselves; there is no interface
// to colour it.
void style_title_bar(std::uintptr_t, std::uint32_t, std::uint32_t) noexcept {}

}  // namespace pelmora::platform
