#include "tk/interp.h"

#include <tk.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <unordered_set>

#include "tk/x_errors.h"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>

#include <cstdlib>
#define PELMORA_HAVE_CXXABI 1
#endif

namespace pelmora::tk {

namespace {

constexpr std::string_view kCommandPrefix = "::pelmora::cb";
// Ends the names of the commands that bind() makes, which only bind() deletes.
constexpr std::string_view kBindSuffix = "_bind";

std::string type_name(const std::type_info& type) {
#ifdef PELMORA_HAVE_CXXABI
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status == 0 && demangled) {
    std::string out(demangled);
    std::free(demangled);
    return out;
  }
  std::free(demangled);
#endif
  return type.name();
}

std::string current_exception_type() {
#ifdef PELMORA_HAVE_CXXABI
  if (const std::type_info* t = abi::__cxa_current_exception_type()) return type_name(*t);
#endif
  return "unknown";
}

// Reads the options of the interpreter's last error into a TclError and
// clears the error state.
TclError take_error(Tcl_Interp* interp) {
  std::string result = Obj::adopt(Tcl_GetObjResult(interp)).str();
  Obj options = Obj::adopt(Tcl_GetReturnOptions(interp, TCL_ERROR));
  auto lookup = [&](const char* key) {
    Tcl_Obj* value = nullptr;
    Obj k(key);
    if (Tcl_DictObjGet(nullptr, options.get(), k.get(), &value) != TCL_OK || !value) return std::string();
    return Obj::adopt(value).str();
  };
  TclError error(result, lookup("-errorinfo"), lookup("-errorcode"));
  Tcl_ResetResult(interp);
  return error;
}

void set_cxx_error(Tcl_Interp* interp, const std::string& kind, const std::string& message) {
  Tcl_SetObjResult(interp, Obj(message).get());
  Obj code = Obj::list({"PELMORA", "CXX", kind});
  Tcl_SetObjErrorCode(interp, code.get());
  Obj info("\n    (C++ exception " + kind + ")");
  Tcl_AppendObjToErrorInfo(interp, info.get());
}

bool valid_field(const std::string& field) {
  return field.size() == 2 && field[0] == '%' &&
         (std::isalpha(static_cast<unsigned char>(field[1])) || field[1] == '#');
}

}  // namespace

// The live records of one interpreter, and the window-owned ones whose
// windows are gone but whose deletion waits for a safe moment.
struct Interp::Registry {
  std::unordered_set<Record*> live;
  std::vector<Record*> doomed;
  int depth = 0;  // calls into Tcl and callbacks running, nested
  bool flush_scheduled = false;
  Tcl_Interp* interp = nullptr;
  // Held for the interpreter's life; see the constructor.
  std::vector<XColor*> held_colors;

  void flush();
  static void flush_idle(ClientData data) {
    auto* registry = static_cast<Registry*>(data);
    registry->flush_scheduled = false;
    registry->flush();
  }
};

// A registered callable. Tcl owns it through the command's client data and
// deletes it in on_delete, unless the callable is running at that moment (a
// button whose command destroys the button), in which case the last running
// invocation deletes it on the way out.
struct Interp::Record {
  Callback fn;
  Registry* registry = nullptr;
  Tcl_Command token = nullptr;
  Tk_Window window = nullptr;  // the window whose destruction deletes the command
  bool one_shot = false;       // timers: the command deletes itself after running
  bool doomed = false;         // its window is gone; in registry->doomed
  int active = 0;
  bool deleted = false;

  static int invoke(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* rec = static_cast<Record*>(data);
    Registry* registry = rec->registry;
    ++rec->active;
    ++registry->depth;
    int code = rec->run(interp, objc, objv);
    if (rec->one_shot && !rec->deleted) Tcl_DeleteCommandFromToken(interp, rec->token);
    --registry->depth;
    --rec->active;
    if (rec->deleted && rec->active == 0) delete rec;
    return code;
  }

  // Nothing may propagate out of here into Tcl's C frames.
  int run(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    try {
      std::vector<Obj> args;
      args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
      for (int i = 1; i < objc; ++i) args.push_back(Obj::adopt(objv[i]));
      Obj result = fn(args);
      if (result)
        Tcl_SetObjResult(interp, result.get());
      else
        Tcl_ResetResult(interp);
      return TCL_OK;
    } catch (const Break&) {
      Tcl_ResetResult(interp);
      return TCL_BREAK;
    } catch (const TclError& e) {
      // Keep the trace of the failed Tcl call; Tcl appends this command's
      // own frame to it.
      try {
        Obj options = Obj::list({"-code", 1});
        if (!e.error_info().empty())
          Tcl_ListObjAppendList(nullptr, options.get(), Obj::list({"-errorinfo", e.error_info()}).get());
        if (!e.error_code().empty())
          Tcl_ListObjAppendList(nullptr, options.get(), Obj::list({"-errorcode", e.error_code()}).get());
        Tcl_SetObjResult(interp, Obj(e.result()).get());
        int code = Tcl_SetReturnOptions(interp, options.get());
        // Tcl does not log the frame of a command that supplies its own
        // errorInfo; name the callback so the trace shows where it passed.
        Obj frame(std::string("\n    (C++ callback \"") + (objc > 0 ? Tcl_GetString(objv[0]) : "") + "\")");
        Tcl_AppendObjToErrorInfo(interp, frame.get());
        return code;
      } catch (...) {
        Tcl_SetResult(interp, const_cast<char*>("out of memory"), TCL_STATIC);
        return TCL_ERROR;
      }
    } catch (const std::exception& e) {
      try {
        set_cxx_error(interp, type_name(typeid(e)), e.what());
      } catch (...) {
        Tcl_SetResult(interp, const_cast<char*>("out of memory"), TCL_STATIC);
      }
      return TCL_ERROR;
    } catch (...) {
      try {
        set_cxx_error(interp, current_exception_type(), "unknown C++ exception");
      } catch (...) {
        Tcl_SetResult(interp, const_cast<char*>("out of memory"), TCL_STATIC);
      }
      return TCL_ERROR;
    }
  }

  static void on_delete(ClientData data) {
    auto* rec = static_cast<Record*>(data);
    if (rec->window) {
      Tk_DeleteEventHandler(rec->window, StructureNotifyMask, on_window_event, rec);
      rec->window = nullptr;
    }
    Registry* registry = rec->registry;
    registry->live.erase(rec);
    if (rec->doomed) {
      auto& d = registry->doomed;
      d.erase(std::remove(d.begin(), d.end(), rec), d.end());
      rec->doomed = false;
    }
    if (rec->active > 0)
      rec->deleted = true;
    else
      delete rec;
  }

  // Tk runs event handlers before bindings, so the command cannot go here:
  // the window's own <Destroy> bindings still have to run. It goes when the
  // outermost call into Tcl returns, or at the next idle moment.
  static void on_window_event(ClientData data, XEvent* event) {
    if (event->type != DestroyNotify) return;
    auto* rec = static_cast<Record*>(data);
    if (!rec->window) return;
    // Tk drops the window's handlers itself; ours must not be removed again.
    rec->window = nullptr;
    Registry* registry = rec->registry;
    if (rec->doomed) return;
    rec->doomed = true;
    registry->doomed.push_back(rec);
    if (!registry->flush_scheduled) {
      registry->flush_scheduled = true;
      Tcl_DoWhenIdle(&Registry::flush_idle, registry);
    }
  }
};

void Interp::Registry::flush() {
  while (!doomed.empty()) {
    Record* rec = doomed.back();
    doomed.pop_back();
    rec->doomed = false;
    if (!Tcl_InterpDeleted(interp)) Tcl_DeleteCommandFromToken(interp, rec->token);
  }
}

Interp::Interp(std::string_view class_name)
    : owner_(std::this_thread::get_id()), records_(std::make_unique<Registry>()) {
  // The encoding tables and the library path are set up once per process.
  (void)to_tcl_utf("\xC3\xA9");
  interp_ = Tcl_CreateInterp();
  if (!interp_) throw TclError("cannot create a Tcl interpreter");
  records_->interp = interp_;
  if (!class_name.empty()) {
    // Tk names the application after ::argv0 and makes its class of that
    // name with a capital first letter.
    Obj name(class_name);
    Tcl_SetVar2Ex(interp_, "argv0", nullptr, name.get(), TCL_GLOBAL_ONLY);
  }
  // Before Tk opens the display: Tk's own X error handler then passes on to
  // it what it does not handle, instead of to Xlib's, which exits.
  install_x_error_handler();
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    TclError error = take_error(interp_);
    delete_all_commands();
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
    throw error;
  }
  try {
    std::string handler = command([this](Args args) { on_background_error(args); });
    call("interp", "bgerror", "", handler);
    // Tk gets the colours white and black for every photo image it shows in
    // a window and frees them again at once. With no other user they leave
    // its colour cache, and on X11 every further image asks the display for
    // them anew: two round trips per image, some sixty times while the theme
    // is built. Held here, they stay cached.
    if (Tk_Window main = Tk_MainWindow(interp_))
      for (const char* name : {"white", "black"})
        if (XColor* color = Tk_GetColor(interp_, main, Tk_GetUid(name)))
          records_->held_colors.push_back(color);
  } catch (...) {
    delete_all_commands();
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
    throw;
  }
  watch_x_errors(*this);
}

Interp::~Interp() {
  check_thread();
  if (!interp_) return;
  forget_x_errors(*this);
  for (XColor* color : records_->held_colors) Tk_FreeColor(color);
  if (Tk_Window main = Tk_MainWindow(interp_)) Tk_DestroyWindow(main);
  delete_all_commands();
  Tcl_CancelIdleCall(&Registry::flush_idle, records_.get());
  Tcl_DeleteInterp(interp_);
}

// Every callable goes while the interpreter still evaluates, so that a
// destructor that calls into Tcl (cancelling a timer, deleting an image) works
// instead of meeting a deleted interpreter.
void Interp::delete_all_commands() noexcept {
  records_->flush();
  while (!records_->live.empty()) {
    Record* rec = *records_->live.begin();
    records_->live.erase(rec);  // on_delete erases it too; this guards against a command that will not go
    Tcl_DeleteCommandFromToken(interp_, rec->token);
  }
}

void Interp::check_thread() const {
  if (on_owner_thread()) return;
  std::fputs("pelmora: the Tcl interpreter is used from a thread other than its own\n", stderr);
  std::abort();
}

Obj Interp::call_argv(std::span<const Obj> objv) {
  check_thread();
  std::vector<Tcl_Obj*> raw;
  raw.reserve(objv.size());
  for (const Obj& o : objv) {
    if (!o) throw TclError("null value passed to a Tcl command");
    raw.push_back(o.get());
  }
  if (raw.empty()) throw TclError("empty Tcl command");
  ++records_->depth;
  int code = Tcl_EvalObjv(interp_, static_cast<int>(raw.size()), raw.data(), TCL_EVAL_GLOBAL);
  // Callables of windows destroyed by this call go once nothing of ours runs.
  if (--records_->depth == 0 && !records_->doomed.empty()) records_->flush();
  if (code == TCL_ERROR) throw take_error(interp_);
  Obj result = Obj::adopt(Tcl_GetObjResult(interp_));
  Tcl_ResetResult(interp_);
  if (code != TCL_OK) throw TclError("command returned the unexpected code " + std::to_string(code));
  return result;
}

void Interp::set_var(std::string_view name, const Obj& value) {
  check_thread();
  Obj n(name);
  if (!Tcl_ObjSetVar2(interp_, n.get(), nullptr, value.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
    throw take_error(interp_);
}

Obj Interp::get_var(std::string_view name) {
  check_thread();
  Obj n(name);
  Tcl_Obj* v = Tcl_ObjGetVar2(interp_, n.get(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (!v) throw take_error(interp_);
  return Obj::adopt(v);
}

bool Interp::var_exists(std::string_view name) {
  check_thread();
  Obj n(name);
  return Tcl_ObjGetVar2(interp_, n.get(), nullptr, TCL_GLOBAL_ONLY) != nullptr;
}

void Interp::unset_var(std::string_view name) {
  check_thread();
  std::string internal = to_tcl_utf(name);
  Tcl_UnsetVar2(interp_, internal.c_str(), nullptr, TCL_GLOBAL_ONLY);
}

std::string Interp::new_command_name(std::string_view suffix) {
  return std::string(kCommandPrefix) + std::to_string(++next_id_) + std::string(suffix);
}

std::string Interp::register_command(Callback fn, bool one_shot, Tk_Window window, std::string_view suffix) {
  check_thread();
  if (!fn) throw TclError("empty callback");
  std::string name = new_command_name(suffix);
  auto rec = std::make_unique<Record>();
  rec->fn = std::move(fn);
  rec->registry = records_.get();
  rec->one_shot = one_shot;
  Record* raw = rec.get();
  raw->token = Tcl_CreateObjCommand(interp_, name.c_str(), &Record::invoke, raw, &Record::on_delete);
  if (!raw->token) throw TclError("cannot create the command " + name);
  rec.release();  // Tcl owns it now
  records_->live.insert(raw);
  if (window) {
    raw->window = window;
    Tk_CreateEventHandler(window, StructureNotifyMask, &Record::on_window_event, raw);
  }
  return name;
}

std::string Interp::command(Callback fn) { return register_command(std::move(fn), false, nullptr); }

Tk_Window Interp::live_window(std::string_view window) {
  check_thread();
  Tk_Window main = Tk_MainWindow(interp_);
  if (!main) throw TclError("the main window is gone");
  std::string path = to_tcl_utf(window);
  Tk_Window win = Tk_NameToWindow(interp_, path.c_str(), main);
  if (!win) throw take_error(interp_);
  // A window in the middle of its destruction (running its <Destroy>
  // bindings) would never report a DestroyNotify again.
  if (reinterpret_cast<Tk_FakeWin*>(win)->flags & TK_ALREADY_DEAD)
    throw TclError("window \"" + std::string(window) + "\" is being destroyed");
  return win;
}

std::string Interp::command_for(std::string_view window, Callback fn) {
  return register_command(std::move(fn), false, live_window(window));
}

void Interp::delete_command(std::string_view name) {
  check_thread();
  std::string internal = to_tcl_utf(name);
  Tcl_DeleteCommand(interp_, internal.c_str());
}

bool Interp::command_exists(std::string_view name) {
  check_thread();
  std::string internal = to_tcl_utf(name);
  Tcl_CmdInfo info;
  return Tcl_GetCommandInfo(interp_, internal.c_str(), &info) != 0;
}

void Interp::bind(std::string_view tag, std::string_view sequence, std::vector<std::string> fields,
                  Callback fn, bool add) {
  std::vector<Obj> prefix{Obj("bind"), Obj(tag)};
  Tk_Window owner = !tag.empty() && tag[0] == '.' ? live_window(tag) : nullptr;
  bind_with(std::move(prefix), owner, sequence, std::move(fields), std::move(fn), add);
}

void Interp::bind_in(std::vector<Obj> prefix, std::string_view sequence, std::vector<std::string> fields,
                     Callback fn, bool add) {
  if (prefix.empty()) throw TclError("empty binding command");
  Tk_Window owner = live_window(prefix[0].str());
  bind_with(std::move(prefix), owner, sequence, std::move(fields), std::move(fn), add);
}

void Interp::bind_with(std::vector<Obj> prefix, Tk_Window owner, std::string_view sequence,
                       std::vector<std::string> fields, Callback fn, bool add) {
  check_thread();
  for (const std::string& f : fields)
    if (!valid_field(f)) throw TclError("not a binding field: \"" + f + "\"");
  prefix.emplace_back(sequence);
  std::string old = add ? std::string() : call_argv(prefix).str();
  std::string name = register_command(std::move(fn), false, owner, kBindSuffix);
  std::vector<Obj> words;
  words.emplace_back(name);
  for (const std::string& f : fields) words.emplace_back(f);
  std::string script = Obj::list(words).str();
  prefix.emplace_back(add ? "+" + script : script);
  try {
    call_argv(prefix);
  } catch (...) {
    delete_command(name);
    throw;
  }
  // The old script was made here: one line per command, each a list whose
  // first element is a command name. Only the commands that bind() made are
  // deleted; others (a button's -command bound to a key as well) stay.
  std::size_t start = 0;
  while (start < old.size()) {
    std::size_t end = old.find('\n', start);
    if (end == std::string::npos) end = old.size();
    std::string line = old.substr(start, end - start);
    if (!line.empty() && line[0] == '+') line.erase(0, 1);
    try {
      std::vector<std::string> w = Obj(line).to_strings();
      if (!w.empty() && w[0].starts_with(kCommandPrefix) && w[0].ends_with(kBindSuffix)) delete_command(w[0]);
    } catch (const TclError&) {
    }
    start = end + 1;
  }
}

void Interp::bind_wheel(std::string_view tag, std::function<void(int delta)> fn) {
  bind_wheel(tag, [fn = std::move(fn)](int delta, std::string_view) { fn(delta); });
}

void Interp::bind_wheel(std::string_view tag, std::function<void(int delta, std::string_view widget)> fn) {
  check_thread();
  auto shared = std::make_shared<std::function<void(int, std::string_view)>>(std::move(fn));
  bind(tag, "<MouseWheel>", {"%D", "%W"}, [shared](Args a) {
    if (a.size() == 2) (*shared)(static_cast<int>(a[0].to_int()), a[1].str());
  });
#if TK_MAJOR_VERSION < 9
  if (call("tk", "windowingsystem").str() == "x11") {
    bind(tag, "<Button-4>", {"%W"}, [shared](Args a) { (*shared)(120, a.empty() ? "" : a[0].str()); });
    bind(tag, "<Button-5>", {"%W"}, [shared](Args a) { (*shared)(-120, a.empty() ? "" : a[0].str()); });
  }
#endif
}

Timer Interp::after(std::chrono::milliseconds delay, std::function<void()> fn) {
  std::string name = register_command(adapt(std::move(fn)), true, nullptr);
  try {
    long long ms = delay.count() < 0 ? 0 : static_cast<long long>(delay.count());
    return Timer{call("after", ms, name).str(), name};
  } catch (...) {
    delete_command(name);
    throw;
  }
}

Timer Interp::after_idle(std::function<void()> fn) {
  std::string name = register_command(adapt(std::move(fn)), true, nullptr);
  try {
    return Timer{call("after", "idle", name).str(), name};
  } catch (...) {
    delete_command(name);
    throw;
  }
}

void Interp::cancel(const Timer& timer) {
  check_thread();
  if (!timer.id.empty()) call("after", "cancel", timer.id);
  if (!timer.command.empty()) delete_command(timer.command);
}

Fault fault_of(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const TclError& e) {
    return Fault{"TclError", e.result(), e.error_info().empty() ? e.result() : e.error_info()};
  } catch (const std::exception& e) {
    const std::string kind = type_name(typeid(e));
    return Fault{kind, e.what(), std::string(e.what()) + "\n    (C++ exception " + kind + ")"};
  } catch (...) {
    const std::string kind = current_exception_type();
    return Fault{kind, "unknown C++ exception", "unknown C++ exception\n    (C++ exception " + kind + ")"};
  }
}

void Interp::set_fault_hook(FaultHook hook) {
  check_thread();
  fault_hook_ = std::move(hook);
}

void Interp::on_background_error(Args args) {
  Fault fault;
  fault.message = args.size() > 0 ? args[0].str() : std::string();
  fault.kind = "TclError";
  if (args.size() > 1) {
    Tcl_Obj* value = nullptr;
    Obj key("-errorinfo");
    if (Tcl_DictObjGet(nullptr, args[1].get(), key.get(), &value) == TCL_OK && value)
      fault.trace = Obj::adopt(value).str();
    Obj code_key("-errorcode");
    value = nullptr;
    if (Tcl_DictObjGet(nullptr, args[1].get(), code_key.get(), &value) == TCL_OK && value) {
      try {
        std::vector<std::string> code = Obj::adopt(value).to_strings();
        if (code.size() >= 3 && code[0] == "PELMORA" && code[1] == "CXX") fault.kind = code[2];
      } catch (const TclError&) {
      }
    }
  }
  if (fault.trace.empty()) fault.trace = fault.message;
  report_fault(fault);
}

void Interp::report_fault(const Fault& fault) {
  check_thread();
  // The hook may replace itself while it runs.
  if (FaultHook hook = fault_hook_) {
    try {
      hook(fault);
      return;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fault hook failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "fault hook failed\n");
    }
  }
  std::fprintf(stderr, "%s: %s\n%s\n", fault.kind.c_str(), fault.message.c_str(), fault.trace.c_str());
}

void Interp::update() { call("update"); }

void Interp::update_idletasks() { call("update", "idletasks"); }

bool Interp::do_one_event(bool wait) {
  check_thread();
  return Tcl_DoOneEvent(wait ? TCL_ALL_EVENTS : (TCL_ALL_EVENTS | TCL_DONT_WAIT)) != 0;
}

void Interp::main_loop() {
  check_thread();
  while (Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

bool Interp::window_exists(std::string_view path) { return call("winfo", "exists", path).to_bool(); }

void Interp::wait_window(std::string_view path) {
  if (window_exists(path)) call("tkwait", "window", path);
}

}  // namespace pelmora::tk
