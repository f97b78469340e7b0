/*
 * Turns operations on a widget path into Tcl commands, with the path and the arguments passed as
 * separate values; where options vary in number, the words are collected in a vector first. It
 * also turns the field texts of an event into an Event by position. A handle caches no widget
 * state, so sizes, existence and geometry are asked of Tk at each call.
 */
#include "tk/window.h"

#include <charconv>

namespace pelmora::tk {

namespace {

int int_field(const Obj& value) {
  std::string text = value.str();
  int out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() ? out : 0;
}

std::string text_field(const Obj& value) {
  std::string text = value.str();
  return text == "??" ? std::string() : text;
}

void append(std::vector<Obj>& out, const Options& options) {
  for (const auto& [name, value] : options) {
    out.emplace_back(name);
    out.push_back(value);
  }
}

}  // namespace

const std::vector<std::string>& Event::fields() {
  // parse() reads by position, so the order here is binding: %D is at index 7 and is read from
  // args[7]. A field put in the middle shifts all those after it.
  static const std::vector<std::string> kFields = {"%x", "%y", "%X", "%Y", "%W",
                                                   "%k", "%K", "%D", "%w", "%h"};
  return kFields;
}

Event Event::parse(Args args) {
  Event e;
  // With fewer than ten arguments the event keeps its defaults, so no index below can run past the
  // end; extra arguments are ignored.
  if (args.size() < fields().size()) return e;
  e.x = int_field(args[0]);
  e.y = int_field(args[1]);
  e.root_x = int_field(args[2]);
  e.root_y = int_field(args[3]);
  e.widget = text_field(args[4]);
  e.keycode = int_field(args[5]);
  e.keysym = text_field(args[6]);
  e.delta = int_field(args[7]);
  e.width = int_field(args[8]);
  e.height = int_field(args[9]);
  return e;
}

std::string Window::child_path(std::string_view name) const {
  // The root's path is already a dot, so "ok" under "." is ".ok" and not "..ok"; under ".dlg" it
  // is ".dlg.ok".
  return path_ == "." ? "." + std::string(name) : path_ + "." + std::string(name);
}

Window Window::create(std::string_view type, std::string_view name, const Options& options) const {
  std::vector<Obj> objv{Obj(type), Obj(child_path(name))};
  append(objv, options);
  // A Tk widget command returns the path of the widget it made, and the handle is built from that
  // result.
  return Window(*interp_, interp_->call_argv(objv).str());
}

Window Window::create(std::string_view type, std::string_view name, const Options& options,
                      std::function<void()> command) const {
  Window w = create(type, name, options);
  // The command is registered under the new widget's path, so the widget is made first. If
  // registering or configuring then fails, the widget is destroyed so that no half-made one keeps
  // the name, and the error goes on to the caller.
  try {
    w.configure({{"-command", w.command(std::move(command))}});
  } catch (...) {
    w.destroy();
    throw;
  }
  return w;
}

void Window::configure(const Options& options) const {
  // Without options, Tk's configure is a query that lists every option, so the call is skipped.
  if (options.empty()) return;
  std::vector<Obj> objv{Obj(path_), Obj("configure")};
  append(objv, options);
  interp_->call_argv(objv);
}

Obj Window::cget(std::string_view option) const { return call("cget", option); }

// Text widgets bind tags with "path tag bind tag", canvases with "path bind tag". A widget whose
// class is not exactly "Text" gets the canvas form.
std::vector<Obj> Window::tag_bind_prefix(std::string_view tag) const {
  if (interp_->call("winfo", "class", path_).str() == "Text")
    return {Obj(path_), Obj("tag"), Obj("bind"), Obj(tag)};
  return {Obj(path_), Obj("bind"), Obj(tag)};
}

void Window::event_generate(std::string_view event, const Options& options) const {
  std::vector<Obj> objv{Obj("event"), Obj("generate"), Obj(path_), Obj(event)};
  append(objv, options);
  interp_->call_argv(objv);
}

void Window::grid(const Options& options) const {
  std::vector<Obj> objv{Obj("grid"), Obj(path_)};
  append(objv, options);
  interp_->call_argv(objv);
}

// Tk remembers the grid options of a removed widget, so a later grid() without options puts it
// back in its cell.
void Window::grid_remove() const { interp_->call("grid", "remove", path_); }

void Window::pack(const Options& options) const {
  std::vector<Obj> objv{Obj("pack"), Obj(path_)};
  append(objv, options);
  interp_->call_argv(objv);
}

// Unlike grid_remove(), this loses the packing options; pack() has to be given them again.
void Window::pack_forget() const { interp_->call("pack", "forget", path_); }

void Window::grid_columnconfigure(int column, const Options& options) const {
  std::vector<Obj> objv{Obj("grid"), Obj("columnconfigure"), Obj(path_), Obj(column)};
  append(objv, options);
  interp_->call_argv(objv);
}

void Window::grid_rowconfigure(int row, const Options& options) const {
  std::vector<Obj> objv{Obj("grid"), Obj("rowconfigure"), Obj(path_), Obj(row)};
  append(objv, options);
  interp_->call_argv(objv);
}

bool Window::exists() const { return interp_->window_exists(path_); }
bool Window::mapped() const { return interp_->call("winfo", "ismapped", path_).to_bool(); }
// Fits only the winfo queries that answer with an integer; any other answer makes to_int() throw
// TclError.
int Window::winfo(std::string_view what) const {
  return static_cast<int>(interp_->call("winfo", what, path_).to_int());
}
// Until Tk has laid the window out, the actual width and height read 1; reqwidth() and reqheight()
// give the size the widget asks for.
int Window::width() const { return winfo("width"); }
int Window::height() const { return winfo("height"); }
int Window::reqwidth() const { return winfo("reqwidth"); }
int Window::reqheight() const { return winfo("reqheight"); }
int Window::rootx() const { return winfo("rootx"); }
int Window::rooty() const { return winfo("rooty"); }

void Window::focus() const { interp_->call("focus", path_); }

void Window::destroy() const {
  if (exists()) interp_->call("destroy", path_);
}

// Without -global the grab is local: it holds back pointer events only from this application's
// other windows.
void Window::grab_set() const { interp_->call("grab", "set", path_); }
void Window::grab_release() const { interp_->call("grab", "release", path_); }

void Window::wm_title(std::string_view title) const { interp_->call("wm", "title", path_, title); }
void Window::wm_transient(const Window& master) const {
  interp_->call("wm", "transient", path_, master.path());
}
void Window::wm_resizable(bool width, bool height) const {
  interp_->call("wm", "resizable", path_, Obj::boolean(width), Obj::boolean(height));
}
void Window::wm_attribute(std::string_view name, const Obj& value) const {
  interp_->call("wm", "attributes", path_, name, value);
}
Obj Window::wm_attribute(std::string_view name) const {
  return interp_->call("wm", "attributes", path_, name);
}
void Window::wm_overrideredirect(bool on) const {
  interp_->call("wm", "overrideredirect", path_, Obj::boolean(on));
}
void Window::wm_geometry(std::string_view geometry) const {
  interp_->call("wm", "geometry", path_, geometry);
}
std::string Window::wm_geometry() const { return interp_->call("wm", "geometry", path_).str(); }
void Window::wm_withdraw() const { interp_->call("wm", "withdraw", path_); }
void Window::wm_deiconify() const { interp_->call("wm", "deiconify", path_); }
void Window::wm_protocol(std::string_view protocol, std::function<void()> fn) const {
  // command() registers fn under this window's path, and Tk is given only the resulting name.
  interp_->call("wm", "protocol", path_, protocol, command(std::move(fn)));
}
void Window::wm_iconphoto(std::string_view image, bool for_new_toplevels) const {
  // With -default the image also applies to toplevels created later.
  if (for_new_toplevels)
    interp_->call("wm", "iconphoto", path_, "-default", image);
  else
    interp_->call("wm", "iconphoto", path_, image);
}

}  // namespace pelmora::tk
