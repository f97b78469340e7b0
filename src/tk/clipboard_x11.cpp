#include "tk/clipboard_x11.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::tk {
namespace {

using Kind = platform::ClipboardRead::Kind;

struct NoReply {};

// "clipboard get -type {type}": the selection in that form, or nullopt when
// there is none. Tk reports an owner that never answered with the error code
// {TK SELECTION IGNORED}; every other failure (no owner, form not offered,
// unreadable property) means there is no usable data.
std::optional<Obj> clipboard_get(Interp& interp, const char* type) {
  try {
    return interp.call("clipboard", "get", "-type", type);
  } catch (const TclError& e) {
    if (e.error_code().starts_with("TK SELECTION IGNORED")) throw NoReply{};
    return std::nullopt;
  }
}

}  // namespace

platform::ClipboardRead read_x11_clipboard_once(Interp& interp) {
  try {
    // The owner's list of forms tells text from, say, an image only: an owner
    // asked for a form it does not have may answer with what it has instead.
    std::vector<const char*> forms = {"UTF8_STRING", "STRING"};
    if (auto targets = clipboard_get(interp, "TARGETS")) {
      std::vector<std::string> offered;
      try {
        offered = targets->to_strings();
      } catch (const TclError&) {
      }
      std::erase_if(forms,
                    [&](const char* form) { return std::ranges::find(offered, form) == offered.end(); });
    }
    for (const char* form : forms)
      if (auto text = clipboard_get(interp, form)) return {Kind::text, text->str()};
    return {Kind::no_text, {}};
  } catch (const NoReply&) {
    return {Kind::no_reply, {}};
  }
}

}  // namespace pelmora::tk
