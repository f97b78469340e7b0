// A handle for one Tk window path, so that making a widget, configuring it,
// giving it a command and binding its events is one call each, with values
// instead of strings pasted together.
//
// A Window is a small value: the interpreter and the path. Copying it copies
// the handle, not the widget; the widget lives until it (or a parent) is
// destroyed, whatever happens to handles. Using a handle whose widget is gone
// raises TclError like any failed call.
//
// Callbacks given here (commands, bindings, protocol handlers) are owned by
// the window: they are destroyed with it, after its <Destroy> bindings ran.
//
// Thread safety: as Interp, UI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tk/interp.h"

namespace pelmora::tk {

// The fields of an event that the interface uses, parsed from Tk's %-fields.
// A field that does not apply to the event (Tk reports "??") reads 0 or "".
struct Event {
  int x = 0, y = 0;            // %x %y: pointer within the window
  int root_x = 0, root_y = 0;  // %X %Y: pointer on the screen
  std::string widget;          // %W: the window the event is for
  int keycode = 0;             // %k: the hardware key code
  std::string keysym;          // %K: the key symbol
  int delta = 0;               // %D: mouse wheel delta
  int width = 0, height = 0;   // %w %h: new size (Configure)

  // The %-fields in the order parse() reads them.
  static const std::vector<std::string>& fields();
  static Event parse(Args args);
};
using EventHandler = std::function<void(const Event&)>;

class Window {
 public:
  Window(Interp& interp, std::string path) : interp_(&interp), path_(std::move(path)) {}

  Interp& interp() const { return *interp_; }
  const std::string& path() const { return path_; }

  // The path of a child called `name`.
  std::string child_path(std::string_view name) const;
  // Creates a widget of `type` ("ttk::label", "canvas", "toplevel", ...) as
  // the child `name`, with its options.
  Window create(std::string_view type, std::string_view name, const Options& options = {}) const;
  // The same, with `command` as its -command.
  Window create(std::string_view type, std::string_view name, const Options& options,
                std::function<void()> command) const;

  // The widget's own command: w.call("insert", "end", text).
  template <class... A>
  Obj call(const A&... args) const {
    const Obj objv[] = {Obj(path_), Obj(args)...};
    return interp_->call_argv(objv);
  }
  void configure(const Options& options) const;
  Obj cget(std::string_view option) const;
  // Registers fn as a command owned by this window; the name goes to an
  // option such as -command or -yscrollcommand.
  template <class F>
  std::string command(F&& fn) const {
    return interp_->command_for(path_, std::forward<F>(fn));
  }

  // Binds `sequence` on this window (its own binding tag). A handler takes
  // nothing or a const Event&. Throw Break from it to stop later bindings.
  template <class F>
  void bind(std::string_view sequence, F&& fn, bool add = false) const {
    interp_->bind(path_, sequence, Event::fields(), event_callback(std::forward<F>(fn)), add);
  }
  // A binding on a canvas item or tag (`canvas bind`) or a text tag
  // (`text tag bind`), chosen by the widget's class.
  template <class F>
  void tag_bind(std::string_view tag, std::string_view sequence, F&& fn) const {
    interp_->bind_in(tag_bind_prefix(tag), sequence, Event::fields(), event_callback(std::forward<F>(fn)));
  }
  // Generates a virtual event ("<<Name>>") or another event on this window.
  void event_generate(std::string_view event, const Options& options = {}) const;

  // Geometry managers.
  void grid(const Options& options = {}) const;
  void grid_remove() const;
  void pack(const Options& options = {}) const;
  void pack_forget() const;
  void grid_columnconfigure(int column, const Options& options) const;
  void grid_rowconfigure(int row, const Options& options) const;

  // winfo.
  bool exists() const;
  bool mapped() const;
  int width() const;
  int height() const;
  int reqwidth() const;
  int reqheight() const;
  int rootx() const;
  int rooty() const;

  void focus() const;
  // Destroys the window and its children. Nothing happens when it is gone.
  void destroy() const;

  // Grabs.
  void grab_set() const;
  void grab_release() const;

  // Window manager (toplevels).
  void wm_title(std::string_view title) const;
  void wm_transient(const Window& master) const;
  void wm_resizable(bool width, bool height) const;
  void wm_attribute(std::string_view name, const Obj& value) const;  // "-alpha", "-topmost"
  Obj wm_attribute(std::string_view name) const;
  void wm_overrideredirect(bool on) const;
  void wm_geometry(std::string_view geometry) const;
  std::string wm_geometry() const;
  void wm_withdraw() const;
  void wm_deiconify() const;
  // Runs fn on the window manager's protocol message (WM_DELETE_WINDOW).
  void wm_protocol(std::string_view protocol, std::function<void()> fn) const;
  void wm_iconphoto(std::string_view image, bool for_new_toplevels = false) const;

 private:
  std::vector<Obj> tag_bind_prefix(std::string_view tag) const;
  template <class F>
  static Callback event_callback(F&& fn) {
    if constexpr (std::is_invocable_v<F&, const Event&>) {
      return [f = std::forward<F>(fn)](Args args) mutable -> Obj {
        f(Event::parse(args));
        return Obj();
      };
    } else {
      static_assert(std::is_invocable_v<F&>, "an event handler takes nothing or const tk::Event&");
      return [f = std::forward<F>(fn)](Args) mutable -> Obj {
        f();
        return Obj();
      };
    }
  }
  int winfo(std::string_view what) const;

  Interp* interp_;
  std::string path_;
};

}  // namespace pelmora::tk
