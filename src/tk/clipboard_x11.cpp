#include "tk/clipboard_x11.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <tk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::tk {
namespace {

using Kind = platform::ClipboardRead::Kind;
using Clock = std::chrono::steady_clock;

struct NoReply {};
struct TooLarge {};

// How long the owner may take to answer each step: as long as Tk waits.
constexpr std::chrono::milliseconds OWNER_WAIT{5000};

// The text forms asked for, in order of preference.
const std::vector<std::string_view> TEXT_FORMS = {"UTF8_STRING", "STRING"};

// The forms of TEXT_FORMS that `offered` names. The owner's list of forms
// tells text from, say, an image only: an owner asked for a form it does not
// have may answer with what it has instead. Without a list every form is
// tried.
std::vector<std::string_view> text_forms(const std::optional<std::vector<std::string>>& offered) {
  std::vector<std::string_view> forms = TEXT_FORMS;
  if (offered)
    std::erase_if(forms,
                  [&](std::string_view form) { return std::ranges::find(*offered, form) == offered->end(); });
  return forms;
}

// Latin-1 (the STRING form) as UTF-8.
std::string latin1_to_utf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const unsigned char c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

// The selection as this program's own Tk serves it: Tk hands it over
// without going through the X server. "clipboard get -type {type}": the
// selection in that form, or nullopt when there is none.
std::optional<Obj> tk_clipboard_get(Interp& interp, std::string_view type) {
  try {
    return interp.call("clipboard", "get", "-type", type);
  } catch (const TclError&) {
    return std::nullopt;
  }
}

platform::ClipboardRead read_own(Interp& interp) {
  std::optional<std::vector<std::string>> offered;
  if (auto targets = tk_clipboard_get(interp, "TARGETS")) {
    try {
      offered = targets->to_strings();
    } catch (const TclError&) {
    }
  }
  for (std::string_view form : text_forms(offered))
    if (auto text = tk_clipboard_get(interp, form)) return {Kind::text, text->str()};
  return {Kind::no_text, {}};
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// The CLIPBOARD selection of another program, read over a connection of this
// reader's own. Tk's own reader takes what the owner sends in one property
// only up to 400 KB, and every piece of a transfer in pieces (INCR) too;
// owners send more at once (xclip sends pieces of about 1 MB). This one takes
// a property of any size, and follows the INCR protocol. The owner is
// another program, so nothing of this program needs to answer meanwhile.
class DirectReader {
 public:
  // `serve` handles the program's own events while the owner is waited for.
  DirectReader(const std::string& display_name, std::function<void()> serve)
      : display_(XOpenDisplay(display_name.c_str())), serve_(std::move(serve)) {
    if (!display_) return;
    Display* d = display_.get();
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(d, "CLIPBOARD", False);
    property_ = XInternAtom(d, "PELMORA_SELECTION", False);
    incr_ = XInternAtom(d, "INCR", False);
  }

  // The window that owns the selection; None when nobody does.
  Window owner() const { return display_ ? XGetSelectionOwner(display_.get(), clipboard_) : None; }

  // The selection in form `target`, as the owner sent it; nullopt when the
  // owner refuses the form. Throws NoReply when the owner stops answering,
  // TooLarge past `max_bytes`.
  std::optional<std::string> convert(std::string_view target, std::size_t max_bytes) {
    Display* d = display_.get();
    XConvertSelection(d, clipboard_, XInternAtom(d, std::string(target).c_str(), False), property_, window_,
                      CurrentTime);
    XFlush(d);
    const XEvent notify = next([](const XEvent& e) { return e.type == SelectionNotify; });
    if (notify.xselection.property == None) return std::nullopt;
    std::string data;
    Atom type = None;
    if (!take(data, type, max_bytes)) return std::nullopt;
    if (type != incr_) return data;
    // In pieces: every new value of the property is the next piece, and an
    // empty one ends the transfer. Deleting the property asked for the first.
    data.clear();
    for (;;) {
      next([&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.atom == property_ &&
               e.xproperty.state == PropertyNewValue;
      });
      const std::size_t before = data.size();
      if (!take(data, type, max_bytes)) return std::nullopt;
      if (data.size() == before) return data;
    }
  }

  // The names of the forms the owner offers; nullopt when it gives no list.
  std::optional<std::vector<std::string>> targets() {
    const std::optional<std::string> list = convert("TARGETS", 1 << 20);
    if (!list) return std::nullopt;
    std::vector<std::string> names;
    for (std::size_t at = 0; at + sizeof(long) <= list->size(); at += sizeof(long)) {
      long atom = 0;
      std::copy_n(list->data() + at, sizeof(long), reinterpret_cast<char*>(&atom));
      if (char* name = XGetAtomName(display_.get(), static_cast<Atom>(atom))) {
        names.emplace_back(name);
        XFree(name);
      }
    }
    return names;
  }

 private:
  // The next event that `wanted` takes, waiting at most OWNER_WAIT.
  template <class Wanted>
  XEvent next(Wanted wanted) {
    Display* d = display_.get();
    const auto deadline = Clock::now() + OWNER_WAIT;
    XEvent e;
    for (;;) {
      while (XPending(d) > 0) {
        XNextEvent(d, &e);
        if (wanted(e)) return e;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) throw NoReply{};
      // The window goes on meanwhile, in short steps, as it does while Tk
      // waits for a selection.
      serve_();
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 10)));
    }
  }

  // Appends the whole property to `into` and deletes it, which tells the
  // owner it was read; false when there is none. 32-bit items (atoms) come
  // as Xlib's longs.
  bool take(std::string& into, Atom& type, std::size_t max_bytes) {
    Display* d = display_.get();
    long offset = 0;
    for (;;) {
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, window_, property_, offset, 1 << 20, False, AnyPropertyType, &type, &format,
                             &items, &after, &data) != Success)
        return false;
      const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
      if (type == None) return false;
      const std::size_t item_size = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
      const std::size_t bytes = items * item_size;
      if (into.size() + bytes > max_bytes) throw TooLarge{};
      if (data) into.append(reinterpret_cast<const char*>(data), bytes);
      // The offset counts 32-bit units of the property as stored.
      offset += static_cast<long>(items * static_cast<std::size_t>(format / 8) / 4);
      if (after == 0) break;
    }
    XDeleteProperty(d, window_, property_);
    XFlush(d);
    return true;
  }

  std::unique_ptr<Display, DisplayCloser> display_;
  std::function<void()> serve_;
  Window window_ = None;
  Atom clipboard_ = None, property_ = None, incr_ = None;
};

// Whether `window` is one of this program's own Tk windows (the clipboard's
// owner is a hidden one).
bool ours(Interp& interp, Window window) {
  try {
    interp.call("winfo", "pathname", "-displayof", ".", static_cast<long long>(window));
    return true;
  } catch (const TclError&) {
    return false;
  }
}

platform::ClipboardRead read(Interp& interp) {
  DirectReader reader(interp.call("winfo", "screen", ".").str(), [&interp] {
    while (interp.do_one_event(false)) {
    }
  });
  // Tk's own requests (its claim of the selection, say) reach the server
  // before the owner is asked for.
  if (Tk_Window main = Tk_MainWindow(interp.raw())) XSync(Tk_Display(main), False);
  const Window owner = reader.owner();
  if (owner == None) return {Kind::no_text, {}};
  // A selection this program owns is Tk's to hand over: asked through the
  // server, Tk would have to answer while this call waits.
  if (ours(interp, owner)) return read_own(interp);
  const std::optional<std::vector<std::string>> offered = reader.targets();
  for (std::string_view form : text_forms(offered)) {
    if (std::optional<std::string> text = reader.convert(form, CLIPBOARD_MAX_BYTES))
      return {Kind::text, form == "STRING" ? latin1_to_utf8(*text) : std::move(*text)};
  }
  return {Kind::no_text, {}};
}

}  // namespace

platform::ClipboardRead read_x11_clipboard_once(Interp& interp) {
  try {
    return read(interp);
  } catch (const NoReply&) {
    return {Kind::no_reply, {}};
  } catch (const TooLarge&) {
    return {Kind::too_large, {}};
  }
}

}  // namespace pelmora::tk
