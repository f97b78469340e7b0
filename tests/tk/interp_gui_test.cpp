// The interpreter binding under the real Tk: calls, errors, callbacks and
// their lifetime, faults from the event loop, timers and the mouse wheel.
#include "tk/interp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "tk/timers.h"

namespace pelmora::tk {
namespace {

class InterpTest : public ::testing::Test {
 protected:
  Interp tk;
  std::vector<Fault> faults;
  void SetUp() override {
    tk.set_fault_hook([this](const Fault& f) { faults.push_back(f); });
  }
  // Runs the event loop until nothing is waiting.
  void settle() {
    tk.update();
    while (tk.do_one_event(false)) {
    }
  }
  template <class Pred>
  bool wait_for(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred() && std::chrono::steady_clock::now() < deadline) tk.do_one_event(true);
    return pred();
  }
};

// Counts live copies of a callable, to see when Tcl destroys it.
struct Probe {
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  void operator()() const { ++*calls; }
};

TEST_F(InterpTest, CallPassesArgumentsAsValues) {
  EXPECT_EQ(tk.call("string", "length", "a b").to_int(), 3);
  EXPECT_EQ(tk.call("expr", "6 * 7").to_int(), 42);  // the expression is a literal here
  EXPECT_EQ(tk.call("llength", Obj::list({"a", "b c", ""})).to_int(), 3);
  tk.set_var("::some var", "x [y]");
  EXPECT_EQ(tk.get_var("::some var").str(), "x [y]");
  EXPECT_TRUE(tk.var_exists("::some var"));
  tk.unset_var("::some var");
  EXPECT_FALSE(tk.var_exists("::some var"));
  EXPECT_THROW(tk.get_var("::some var"), TclError);
}

TEST_F(InterpTest, TclErrorCarriesResultErrorInfoAndCode) {
  try {
    tk.call("ttk::label", ".l", "-nosuchoption", "1");
    FAIL() << "no error";
  } catch (const TclError& e) {
    EXPECT_EQ(e.result(), "unknown option \"-nosuchoption\"");
    EXPECT_EQ(std::string(e.what()), e.result());
    EXPECT_NE(e.error_info().find("unknown option \"-nosuchoption\""), std::string::npos);
    EXPECT_NE(e.error_info().find("while executing"), std::string::npos) << e.error_info();
    EXPECT_NE(e.error_info().find("ttk::label .l -nosuchoption 1"), std::string::npos) << e.error_info();
  }
  try {
    tk.call("error", "boom", "", Obj::list({"MY", "CODE"}));
    FAIL() << "no error";
  } catch (const TclError& e) {
    EXPECT_EQ(e.result(), "boom");
    EXPECT_EQ(e.error_code(), "MY CODE");
  }
  // The interpreter is usable after an error, with a clean result.
  EXPECT_EQ(tk.call("set", "::x", "1").str(), "1");
}

TEST_F(InterpTest, CallbackReceivesArgumentsAndReturnsResult) {
  std::string cmd = tk.command([](Args args) {
    std::string joined;
    for (const Obj& a : args) joined += "<" + a.str() + ">";
    return joined;
  });
  EXPECT_EQ(tk.call(cmd, "a b", "[x]", "").str(), "<a b><[x]><>");
  EXPECT_TRUE(tk.command_exists(cmd));
  tk.delete_command(cmd);
  EXPECT_FALSE(tk.command_exists(cmd));
}

TEST_F(InterpTest, CallableIsDestroyedWithItsWindow) {
  Probe probe;
  std::weak_ptr<int> alive = probe.calls;
  tk.call("ttk::button", ".b");
  std::string cmd = tk.command_for(".b", probe);
  probe = Probe();  // only Tcl's copy is left
  tk.call(".b", "configure", "-command", cmd);
  tk.call(".b", "invoke");
  ASSERT_FALSE(alive.expired());
  EXPECT_EQ(*alive.lock(), 1);
  tk.call("destroy", ".b");
  EXPECT_FALSE(tk.command_exists(cmd));
  EXPECT_TRUE(alive.expired());
}

TEST_F(InterpTest, CallableThatDestroysItsOwnWindowFinishesSafely) {
  auto flag = std::make_shared<int>(0);
  tk.call("toplevel", ".dialog");
  tk.call("ttk::button", ".dialog.ok");
  std::string cmd = tk.command_for(".dialog.ok", [this, flag] {
    tk.call("destroy", ".dialog");
    *flag = 7;  // the callable is still alive here
  });
  tk.call(".dialog.ok", "configure", "-command", cmd);
  tk.call(".dialog.ok", "invoke");
  EXPECT_EQ(*flag, 7);
  EXPECT_EQ(flag.use_count(), 1);  // Tcl's copy went after the call
  EXPECT_FALSE(tk.command_exists(cmd));
}

TEST_F(InterpTest, CommandForUnknownWindowThrows) {
  EXPECT_THROW(tk.command_for(".missing", [] {}), TclError);
}

TEST_F(InterpTest, ExceptionInCallableBecomesTclErrorForDirectCalls) {
  std::string cmd = tk.command([]() -> void { throw std::logic_error("bad state"); });
  try {
    tk.call(cmd, "arg");
    FAIL() << "no error";
  } catch (const TclError& e) {
    EXPECT_EQ(e.result(), "bad state");
    EXPECT_EQ(e.error_code(), "PELMORA CXX std::logic_error");
    EXPECT_NE(e.error_info().find("(C++ exception std::logic_error)"), std::string::npos) << e.error_info();
  }
}

TEST_F(InterpTest, ExceptionInEventLoopCallbackReachesFaultHook) {
  tk.after(std::chrono::milliseconds(0), [] { throw std::runtime_error("disk on fire"); });
  settle();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].kind, "std::runtime_error");
  EXPECT_EQ(faults[0].message, "disk on fire");
  EXPECT_NE(faults[0].trace.find("disk on fire"), std::string::npos);
  EXPECT_NE(faults[0].trace.find("(C++ exception std::runtime_error)"), std::string::npos) << faults[0].trace;
  EXPECT_NE(faults[0].trace.find("::pelmora::cb"), std::string::npos) << faults[0].trace;

  // A binding too, and the Tcl trace of a failed call inside it is kept.
  tk.call("ttk::frame", ".f");
  tk.bind(".f", "<<Poke>>", {}, [this] { tk.call("no_such_command", "x"); });
  tk.call("event", "generate", ".f", "<<Poke>>");
  settle();
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[1].kind, "TclError");
  EXPECT_EQ(faults[1].message, "invalid command name \"no_such_command\"");
  EXPECT_NE(faults[1].trace.find("no_such_command x"), std::string::npos) << faults[1].trace;
  EXPECT_NE(faults[1].trace.find("::pelmora::cb"), std::string::npos) << faults[1].trace;
}

TEST_F(InterpTest, FaultHookThatThrowsDoesNotEscape) {
  tk.set_fault_hook([](const Fault&) { throw std::runtime_error("hook broken"); });
  tk.after(std::chrono::milliseconds(0), [] { throw std::runtime_error("first"); });
  settle();
  EXPECT_EQ(tk.call("set", "::ok", "1").str(), "1");
}

TEST_F(InterpTest, TimersRunOnceAndCanBeCancelled) {
  int ran = 0, idle = 0, cancelled = 0;
  Timer t = tk.after(std::chrono::milliseconds(1), [&] { ++ran; });
  tk.after_idle([&] { ++idle; });
  Timer c = tk.after(std::chrono::milliseconds(1), [&] { ++cancelled; });
  tk.cancel(c);
  EXPECT_FALSE(tk.command_exists(c.command));
  for (int i = 0; i < 200 && ran == 0; ++i) {
    tk.do_one_event(true);
  }
  settle();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(idle, 1);
  EXPECT_EQ(cancelled, 0);
  EXPECT_FALSE(tk.command_exists(t.command));
  tk.cancel(t);  // already ran: nothing happens
}

// A timer group's pending timers go with it; those that fired are forgotten.
TEST_F(InterpTest, TimersOfAGroupThatIsGoneNeverFire) {
  int fired = 0, late = 0;
  {
    Timers group(tk);
    group.after(std::chrono::milliseconds(0), [&] { ++fired; });
    ASSERT_TRUE(wait_for([&] { return fired == 1; }));
    EXPECT_EQ(group.pending(), 0u);
    group.after(std::chrono::milliseconds(1), [&] { ++late; });
    group.after_idle([&] { ++late; });
    EXPECT_EQ(group.pending(), 2u);
  }
  // Nothing of the group is left for the loop to run.
  EXPECT_EQ(tk.call("after", "info").str(), "");
  settle();
  EXPECT_EQ(late, 0);
}

TEST_F(InterpTest, BindingFieldsArriveAsOneArgumentEach) {
  tk.call("ttk::frame", ".f");
  std::vector<std::string> got;
  tk.bind(".f", "<<Data>>", {"%W", "%d"}, [&](Args a) {
    for (const Obj& o : a) got.push_back(o.str());
  });
  tk.call("event", "generate", ".f", "<<Data>>", "-data", "{x} [y] $z");
  EXPECT_EQ(got, (std::vector<std::string>{".f", "{x} [y] $z"}));
  EXPECT_THROW(tk.bind(".f", "<<Data>>", {"%d; exec"}, [] {}), TclError);
}

TEST_F(InterpTest, RebindingReplacesAndDeletesTheOldCommand) {
  tk.call("ttk::frame", ".f");
  Probe first;
  std::weak_ptr<int> first_alive = first.calls;
  tk.bind(".f", "<<E>>", {}, first);
  first = Probe();
  int second = 0;
  tk.bind(".f", "<<E>>", {}, [&] { ++second; });
  EXPECT_TRUE(first_alive.expired());
  tk.call("event", "generate", ".f", "<<E>>");
  EXPECT_EQ(second, 1);
  int third = 0;
  tk.bind(
      ".f", "<<E>>", {}, [&] { ++third; }, /*add=*/true);
  tk.call("event", "generate", ".f", "<<E>>");
  EXPECT_EQ(second, 2);
  EXPECT_EQ(third, 1);
}

TEST_F(InterpTest, BreakStopsLaterBindings) {
  tk.call("ttk::frame", ".f");
  int all = 0;
  tk.bind("all", "<<Stop>>", {}, [&] { ++all; });
  tk.bind(".f", "<<Stop>>", {}, [] { throw Break{}; });
  tk.call("event", "generate", ".f", "<<Stop>>");
  EXPECT_EQ(all, 0);
  tk.bind(".f", "<<Stop>>", {}, [] {});
  tk.call("event", "generate", ".f", "<<Stop>>");
  EXPECT_EQ(all, 1);
  EXPECT_TRUE(faults.empty());
}

TEST_F(InterpTest, WheelButtonsBecomeMouseWheelDeltas) {
  tk.call("frame", ".f", "-width", 50, "-height", 50);
  tk.call("pack", ".f");
  tk.update();
  std::vector<int> deltas;
  tk.bind_wheel(".f", [&](int d) { deltas.push_back(d); });
  tk.call("event", "generate", ".f", "<MouseWheel>", "-delta", -240);
  if (tk.call("tk", "windowingsystem").str() == "x11") {
    tk.call("event", "generate", ".f", "<Button-4>");
    tk.call("event", "generate", ".f", "<Button-5>");
    EXPECT_EQ(deltas, (std::vector<int>{-240, 120, -120}));
  } else {
    EXPECT_EQ(deltas, (std::vector<int>{-240}));
  }
  // On "all", with the window the wheel turned over.
  tk.call("frame", ".f.inner", "-width", 20, "-height", 20);
  tk.call("pack", ".f.inner");
  tk.update();
  std::vector<std::string> seen;
  tk.bind_wheel("all",
                [&](int d, std::string_view w) { seen.push_back(std::string(w) + " " + std::to_string(d)); });
  tk.call("event", "generate", ".f.inner", "<MouseWheel>", "-delta", 360);
  std::vector<std::string> expected{".f.inner 360"};
  if (tk.call("tk", "windowingsystem").str() == "x11") {
    tk.call("event", "generate", ".f.inner", "<Button-5>");
    expected.push_back(".f.inner -120");
  }
  EXPECT_EQ(seen, expected);
}

TEST(InterpClass, GivenClassNamesTheMainWindow) {
  EXPECT_EQ(Interp().call("winfo", "class", ".").str(), "Tk");
  EXPECT_EQ(Interp("Pelmora").call("winfo", "class", ".").str(), "Pelmora");
}

TEST_F(InterpTest, KnowsItsOwnerThread) {
  EXPECT_TRUE(tk.on_owner_thread());
  std::atomic<bool> other{true};
  std::thread([&] { other = tk.on_owner_thread(); }).join();
  EXPECT_FALSE(other);
}

// In every build, optimised ones included: a worker thread that reaches Tk
// must fail loudly, not corrupt the interpreter now and then. Not built for
// Windows: a death test's process never ends under Wine, and the check is the
// same code on both systems.
#ifndef _WIN32
TEST(InterpDeathTest, UseFromAnotherThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Interp tk;
        std::thread([&] { tk.call("set", "x", 1); }).join();
      },
      "other than its own");
}
#endif

TEST_F(InterpTest, FaultHookMayReplaceItselfWhileRunning) {
  // The running hook's captures must stay alive until it returns.
  struct Token {
    std::shared_ptr<bool> alive;
    ~Token() { *alive = false; }
  };
  auto alive = std::make_shared<bool>(true);
  auto token = std::make_shared<Token>();
  token->alive = alive;
  bool alive_after_replacing = false;
  int second = 0;
  tk.set_fault_hook([this, token, &alive_after_replacing, &second, alive](const Fault&) {
    tk.set_fault_hook([&second](const Fault&) { ++second; });
    alive_after_replacing = *alive;
  });
  token.reset();
  tk.after(std::chrono::milliseconds(0), [] { throw std::runtime_error("first"); });
  settle();
  EXPECT_TRUE(alive_after_replacing);
  EXPECT_FALSE(*alive);  // the old hook went once its call was over
  tk.after(std::chrono::milliseconds(0), [] { throw std::runtime_error("second"); });
  settle();
  EXPECT_EQ(second, 1);
}

TEST_F(InterpTest, DestroyBindingsOfAWindowRunWithTheirCallables) {
  tk.call("ttk::frame", ".f");
  Probe probe;
  std::weak_ptr<int> alive = probe.calls;
  std::vector<std::string> ran;
  tk.bind(".f", "<Destroy>", {"%W"}, [probe, &ran, this](Args a) {
    ran.push_back(a[0].str());
    // The window is still known to Tk while its bindings run.
    ran.push_back(tk.call("winfo", "class", ".f").str());
  });
  std::string cmd = tk.command_for(".f", probe);
  probe = Probe();
  tk.call("destroy", ".f");
  EXPECT_TRUE(faults.empty()) << faults.front().message;
  EXPECT_EQ(ran, (std::vector<std::string>{".f", "TFrame"}));
  // ...and the callables go with the window.
  EXPECT_FALSE(tk.command_exists(cmd));
  EXPECT_TRUE(alive.expired());
}

TEST_F(InterpTest, DestroyBindingRunsWhenTheEventLoopDestroysTheWindow) {
  // Destroyed by a callback rather than by a call from C++: the callables go
  // at the next idle moment, after every <Destroy> binding ran.
  tk.call("toplevel", ".t");
  tk.call("ttk::frame", ".t.f");
  std::vector<std::string> seen;
  tk.bind(".t.f", "<Destroy>", {}, [&] { seen.push_back("frame"); });
  tk.bind(".t", "<Destroy>", {"%W"}, [&](Args a) { seen.push_back("top " + a[0].str()); });
  tk.after(std::chrono::milliseconds(0), [this] { tk.call("destroy", ".t"); });
  ASSERT_TRUE(wait_for([&] { return !tk.window_exists(".t"); }));
  settle();
  EXPECT_TRUE(faults.empty()) << faults.front().message;
  EXPECT_EQ(seen, (std::vector<std::string>{"frame", "top .t.f", "top .t"}));
}

TEST_F(InterpTest, NoCommandForAWindowThatIsBeingDestroyed) {
  tk.call("ttk::frame", ".f");
  Probe old;
  tk.bind(".f", "<<E>>", {}, old);
  const std::string old_cmd = Obj(tk.call("bind", ".f", "<<E>>").str()).to_strings().at(0);
  bool refused = false, rebind_refused = false, old_kept = false;
  tk.bind(".f", "<Destroy>", {}, [&] {
    try {
      tk.command_for(".f", [] {});
    } catch (const TclError&) {
      refused = true;
    }
    // A failing bind leaves the old binding and its command as they were.
    try {
      tk.bind(".f", "<<E>>", {}, [] {});
    } catch (const TclError&) {
      rebind_refused = true;
    }
    old_kept = tk.command_exists(old_cmd);
  });
  tk.call("destroy", ".f");
  EXPECT_TRUE(refused);
  EXPECT_TRUE(rebind_refused);
  EXPECT_TRUE(old_kept);
  settle();
  EXPECT_FALSE(tk.command_exists(old_cmd));
}

TEST_F(InterpTest, RebindingKeepsCommandsMadeElsewhere) {
  tk.call("ttk::button", ".b");
  Probe probe;
  std::weak_ptr<int> alive = probe.calls;
  std::string cmd = tk.command_for(".b", probe);
  probe = Probe();
  tk.call(".b", "configure", "-command", cmd);
  // The same command serves a key binding too (bound by hand here).
  tk.call("bind", ".b", "<<Invoke>>", cmd);
  tk.bind(".b", "<<Invoke>>", {}, [] {});
  EXPECT_TRUE(tk.command_exists(cmd));
  tk.call(".b", "invoke");
  EXPECT_EQ(*alive.lock(), 1);
}

TEST(InterpLifetime, CallablesMayCallTclFromTheirDestructorsWhenTheInterpreterGoes) {
  // A captured object that cancels a timer or deletes an image on its way
  // out: it meets a working interpreter, also when the interpreter itself is
  // what ends it.
  std::vector<std::string> results;
  struct Cleanup {
    Cleanup(Interp* tk, std::vector<std::string>* results, std::string what)
        : tk(tk), results(results), what(std::move(what)) {}
    Cleanup(const Cleanup&) = delete;
    Interp* tk;
    std::vector<std::string>* results;
    std::string what;
    ~Cleanup() {
      try {
        results->push_back(what + ":" + tk->call("set", "::x", what).str());
      } catch (const TclError& e) {
        results->push_back(what + ":error " + e.result());
      }
    }
  };
  {
    auto tk = std::make_unique<Interp>();
    tk->call("ttk::frame", ".f");
    auto owned_by_window = std::make_shared<Cleanup>(tk.get(), &results, "window");
    auto plain = std::make_shared<Cleanup>(tk.get(), &results, "plain");
    auto timer = std::make_shared<Cleanup>(tk.get(), &results, "timer");
    tk->bind(".f", "<<E>>", {}, [owned_by_window] {});
    tk->command([plain] {});
    tk->after(std::chrono::hours(1), [timer] {});
    owned_by_window.reset();
    plain.reset();
    timer.reset();
  }
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<std::string>{"plain:plain", "timer:timer", "window:window"}));
}

}  // namespace
}  // namespace pelmora::tk
