// The Tcl/Tk interpreter that runs the user interface.
//
// Every call into Tcl goes through call(): the command and each of its
// arguments are separate values (Obj), evaluated with Tcl_EvalObjv, so texts
// from anywhere (titles, file names, messages) are always data and never
// script. No function here takes script text.
//
// C++ code called back by Tcl (button commands, bindings, timers) is a C++
// callable registered as a Tcl command. Tcl owns the callable: it is destroyed
// when its command is deleted, which happens with the window it belongs to,
// when it is deleted explicitly, after a timer has fired, or with the
// interpreter. An exception leaving a callable becomes a Tcl error at the
// command boundary; when Tcl was running the callback from the event loop,
// the error goes to the fault hook (see set_fault_hook).
//
// A callable's destructor may call into Tcl: callables are destroyed while
// the interpreter still works, never during Tcl's own deletion of it (the
// Interp deletes its commands first). A callable owned by a window lives until
// the window's <Destroy> bindings have run, so those bindings may use it.
//
// Thread safety: an Interp, its commands and every Obj used with it belong to
// the thread that created the Interp. Every build aborts, with a message on
// the standard error stream, when one is used from another thread.
#pragma once

#include <chrono>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "tk/obj.h"

// Tk's window handle; <tk.h> itself stays out of headers (it brings the X11
// macros with it).
struct Tk_Window_;

namespace pelmora::tk {

// Thrown by a callback to end the handling of an event the way Tcl's "break"
// does (later bindings of the same event are skipped). Only bindings honour it.
struct Break {};

// A fault raised in a callback that Tcl ran from the event loop.
struct Fault {
  std::string kind;     // the C++ exception's type, or "TclError" for a Tcl error
  std::string message;  // what() of the exception, or the Tcl error message
  std::string trace;    // Tcl's errorInfo: the message and the chain of commands and callbacks
};
using FaultHook = std::function<void(const Fault&)>;
// The fault record of a caught exception, as the hook would get it had the
// exception escaped a callback: "TclError" with Tcl's trace for a Tcl error,
// the type's name and what() for any other exception.
Fault fault_of(std::exception_ptr fault);

// The arguments Tcl passed to a callback (after the command's own name).
using Args = std::span<const Obj>;
// A callback as Tcl sees it: arguments in, result out (null Obj: empty result).
using Callback = std::function<Obj(Args)>;

// A pending `after` timer or idle callback.
struct Timer {
  std::string id;       // Tcl's "after#N"
  std::string command;  // the one-shot command it runs
};

class Interp {
 public:
  // Creates the interpreter and loads Tk (Tcl_CreateInterp, Tcl_Init,
  // Tk_Init). The main window "." exists afterwards. Throws TclError when Tk
  // cannot start (no display). `class_name`, when given, is the main
  // window's class (X11's WM_CLASS), by which desktops group a program's
  // windows under its launcher.
  explicit Interp(std::string_view class_name = {});
  // Destroys the main window if it still exists, then the interpreter; every
  // registered callable is destroyed with it.
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  Tcl_Interp* raw() const { return interp_; }
  // True on the thread that created the interpreter.
  bool on_owner_thread() const { return std::this_thread::get_id() == owner_; }

  // Runs one Tcl command at global level: call("wm", "title", ".", title).
  // Returns the result; a Tcl error becomes TclError.
  template <class... A>
  Obj call(const A&... args) {
    const Obj objv[] = {Obj(args)...};
    return call_argv(objv);
  }
  Obj call_argv(std::span<const Obj> objv);

  // Global variables, by name (the name is a variable name, never evaluated).
  void set_var(std::string_view name, const Obj& value);
  Obj get_var(std::string_view name);  // throws TclError when it does not exist
  bool var_exists(std::string_view name);
  void unset_var(std::string_view name);

  // Registers fn as a new Tcl command with a unique name (returned). The
  // command lives until delete_command or the end of the interpreter.
  std::string command(Callback fn);
  template <class F>
  requires(!std::same_as<std::decay_t<F>, Callback>) std::string command(F&& fn) {
    return command(adapt(std::forward<F>(fn)));
  }
  // The same, but the command is deleted when `window` (an existing Tk
  // window path) is destroyed, once its <Destroy> bindings have run. Use it
  // for every -command and binding of a widget. Throws TclError for a window
  // that does not exist or is being destroyed.
  std::string command_for(std::string_view window, Callback fn);
  template <class F>
  requires(!std::same_as<std::decay_t<F>, Callback>) std::string
      command_for(std::string_view window, F&& fn) {
    return command_for(window, adapt(std::forward<F>(fn)));
  }
  // Deletes a command made by command()/command_for(); unknown names are ignored.
  void delete_command(std::string_view name);
  bool command_exists(std::string_view name);

  // Binds `sequence` on `tag` (a window path, a class name or "all") to fn,
  // which receives the values of the %-fields listed in `fields` (for example
  // {"%x", "%y", "%W"}), in that order, each as one argument however it reads.
  // A new binding replaces the tag's earlier binding for the sequence unless
  // `add` is true; once the new binding is in place, the commands that bind()
  // made for the old one are deleted (commands made by command() are left
  // alone: they may serve elsewhere). When the tag is a window path, the
  // command is deleted with the window. Throw Break from fn to stop the
  // event's later bindings.
  void bind(std::string_view tag, std::string_view sequence, std::vector<std::string> fields, Callback fn,
            bool add = false);
  template <class F>
  requires(!std::same_as<std::decay_t<F>, Callback>) void bind(std::string_view tag,
                                                               std::string_view sequence,
                                                               std::vector<std::string> fields, F&& fn,
                                                               bool add = false) {
    bind(tag, sequence, std::move(fields), adapt(std::forward<F>(fn)), add);
  }

  // The same for a binding inside a widget: `prefix` is the widget's own
  // binding command up to the sequence, {".c", "bind", "item"} for a canvas
  // item or {".t", "tag", "bind", "tag"} for a text tag. The command is
  // deleted with the widget prefix[0].
  void bind_in(std::vector<Obj> prefix, std::string_view sequence, std::vector<std::string> fields,
               Callback fn, bool add = false);

  // Calls fn(delta) for the mouse wheel over `tag`, with Windows' convention:
  // +120 per notch away from the user, -120 per notch towards the user. Tk 8.6
  // on X11 reports the wheel as buttons 4 and 5, which are mapped to +120 and
  // -120; elsewhere (and from Tk 9 on) <MouseWheel> carries the delta itself.
  void bind_wheel(std::string_view tag, std::function<void(int delta)> fn);
  // The same, with the path of the window the event arrived at (%W): for a
  // wheel bound on "all" whose handler decides by the window.
  void bind_wheel(std::string_view tag, std::function<void(int delta, std::string_view widget)> fn);

  // One-shot timers: fn runs once on the event loop after `delay`, or when the
  // loop is idle; a fault in fn goes to the fault hook. cancel() of a timer that
  // already ran or was cancelled does nothing.
  Timer after(std::chrono::milliseconds delay, std::function<void()> fn);
  Timer after_idle(std::function<void()> fn);
  void cancel(const Timer& timer);

  // Receives every fault raised in a callback run from the event loop
  // (Tcl's background errors). Without a hook the fault is written to the
  // standard error stream. A fault raised by the hook itself is written there
  // too. The hook may replace itself while it runs; the running call finishes
  // with the old one.
  void set_fault_hook(FaultHook hook);
  // Hands a fault to the hook as if a callback had raised it: faults that do
  // not come from a callback (X errors, tk/x_errors.h) take the same way.
  void report_fault(const Fault& fault);

  // Event loop.
  void update();                 // Tcl's "update"
  void update_idletasks();       // Tcl's "update idletasks"
  bool do_one_event(bool wait);  // handles one event; false when none was waiting (wait = false)
  void main_loop();              // runs until the main window is destroyed
  bool window_exists(std::string_view path);
  // Waits, running the event loop, until the window is destroyed ("tkwait
  // window"). Returns at once when it does not exist.
  void wait_window(std::string_view path);

  // Turns a plain callable into a Callback: fn() or fn(Args), returning void,
  // an Obj or anything an Obj can be made from.
  template <class F>
  static Callback adapt(F&& fn) {
    if constexpr (std::is_invocable_v<F&, Args>) {
      return [f = std::forward<F>(fn)](Args args) mutable -> Obj {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Args>>) {
          f(args);
          return Obj();
        } else {
          return Obj(f(args));
        }
      };
    } else {
      static_assert(std::is_invocable_v<F&>, "a callback takes no arguments or tk::Args");
      return [f = std::forward<F>(fn)](Args) mutable -> Obj {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
          f();
          return Obj();
        } else {
          return Obj(f());
        }
      };
    }
  }

 private:
  struct Record;
  struct Registry;
  void check_thread() const;
  std::string new_command_name(std::string_view suffix = {});
  std::string register_command(Callback fn, bool one_shot, Tk_Window_* window, std::string_view suffix = {});
  Tk_Window_* live_window(std::string_view path);
  void bind_with(std::vector<Obj> prefix, Tk_Window_* owner, std::string_view sequence,
                 std::vector<std::string> fields, Callback fn, bool add);
  void delete_all_commands() noexcept;
  void on_background_error(Args args);

  Tcl_Interp* interp_ = nullptr;
  std::thread::id owner_;
  unsigned long long next_id_ = 0;
  FaultHook fault_hook_;
  std::unique_ptr<Registry> records_;
};

}  // namespace pelmora::tk
