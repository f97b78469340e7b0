// Texts that look like Tcl script are data wherever they go: each hostile text
// reads back exactly as given and runs nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/hostile_texts.h"
#include "support/support.h"
#include "tk/interp.h"

namespace pelmora::tk {
namespace {

using test::kHostileTexts;

// One interpreter serves the whole suite, while gtest builds a new fixture, and with it a new
// dir_, for each test. Variables, options, styles and the main window's title therefore outlive a
// test; widgets go through clear().
class TclSafety : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tk_ = new Interp(); }
  static void TearDownTestSuite() {
    delete tk_;
    tk_ = nullptr;
  }
  // Destroying a child takes its descendants along, so the direct children are enough. "." is not
  // among them and must stay: without it the application is gone for the tests that follow.
  static void clear() {
    for (const std::string& w : tk_->call("winfo", "children", ".").to_strings()) tk_->call("destroy", w);
  }

  // The hostile text with the marker file's path put in where it says MARKER.
  std::string text(const std::string& hostile) const {
    std::string t = hostile;
    // Each pass swaps the 6 characters of the first MARKER for the path and searches again from
    // the start, so the loop ends only if the path itself does not contain MARKER.
    for (std::size_t at; (at = t.find("MARKER")) != std::string::npos;)
      t.replace(at, 6, (dir_ / "ran").string());
    return t;
  }
  // Nothing the text asked for has happened.
  void expect_nothing_ran() {
    // Two traces, for two kinds of text: a file left by a started program, and a variable set
    // inside the interpreter. The variable is not reset between texts, so after a failure the
    // first text named in the output is the one to look at.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ran")) << "a text was run as a command";
    EXPECT_FALSE(tk_->var_exists("::pwned")) << "a text was run as a command";
  }

  static Interp* tk_;
  test::TempDir dir_;
};
Interp* TclSafety::tk_ = nullptr;

TEST_F(TclSafety, WidgetTextsReadBackLiterally) {
  for (const auto& [name, hostile] : kHostileTexts) {
    SCOPED_TRACE(name);
    clear();
    const std::string t = text(hostile);
    Interp& tk = *tk_;
    // The widget paths are the same for every text, and Tk refuses to create a path that exists,
    // hence the clear() at the top of each pass.
    tk.call("ttk::label", ".label", "-text", t);
    EXPECT_EQ(tk.call(".label", "cget", "-text").str(), t);
    tk.call("ttk::button", ".button", "-text", t);
    EXPECT_EQ(tk.call(".button", "cget", "-text").str(), t);
    tk.call("label", ".classic", "-text", t);
    EXPECT_EQ(tk.call(".classic", "cget", "-text").str(), t);
    // Reading an option back does not draw it; packing and updating also takes the text through
    // layout and display before the check.
    tk.call("pack", ".label", ".button", ".classic");
    tk.update();
    expect_nothing_ran();
  }
}

TEST_F(TclSafety, TitlesReadBackLiterally) {
  for (const auto& [name, hostile] : kHostileTexts) {
    SCOPED_TRACE(name);
    clear();
    const std::string t = text(hostile);
    Interp& tk = *tk_;
    tk.call("wm", "title", ".", t);
    EXPECT_EQ(tk.call("wm", "title", ".").str(), t);
    tk.call("toplevel", ".top");
    tk.call("wm", "title", ".top", t);
    tk.update();
    EXPECT_EQ(tk.call("wm", "title", ".top").str(), t);
    expect_nothing_ran();
  }
}

TEST_F(TclSafety, EditedTextsReadBackLiterally) {
  for (const auto& [name, hostile] : kHostileTexts) {
    SCOPED_TRACE(name);
    clear();
    const std::string t = text(hostile);
    Interp& tk = *tk_;
    tk.call("ttk::entry", ".entry");
    tk.call(".entry", "insert", 0, t);
    EXPECT_EQ(tk.call(".entry", "get").str(), t);
    tk.call("text", ".text");
    tk.call(".text", "insert", "end", t);
    // A text widget keeps a newline of its own after the last character; "end-1c" stops before it,
    // otherwise the result would be t plus "\n".
    EXPECT_EQ(tk.call(".text", "get", "1.0", "end-1c").str(), t);
    // The text stands twice around a plain word, so a list that is split or merged wrongly shows
    // up as a count other than three.
    tk.call("ttk::combobox", ".combo", "-values", Obj::list({t, "plain", t}));
    EXPECT_EQ(tk.call(".combo", "cget", "-values").to_strings(), (std::vector<std::string>{t, "plain", t}));
    tk.call(".combo", "set", t);
    EXPECT_EQ(tk.call(".combo", "get").str(), t);
    tk.update();
    expect_nothing_ran();
  }
}

TEST_F(TclSafety, OptionValuesReadBackLiterally) {
  for (const auto& [name, hostile] : kHostileTexts) {
    SCOPED_TRACE(name);
    clear();
    const std::string t = text(hostile);
    Interp& tk = *tk_;
    // The option database has no widget to go with, so entries pile up over the passes; at equal
    // priority Tk takes the latest one, which is the current text.
    tk.call("option", "add", "*Hostile.message", t);
    tk.call("frame", ".holder", "-class", "Hostile");
    EXPECT_EQ(tk.call("option", "get", ".holder", "message", "Message").str(), t);
    tk.call("ttk::style", "configure", "Hostile.TLabel", "-message", t);
    EXPECT_EQ(tk.call("ttk::style", "lookup", "Hostile.TLabel", "-message").str(), t);
    // The variable is set before the label exists, so the label picks the text up at creation and
    // no event loop is needed before reading it.
    tk.set_var("::hostile", t);
    EXPECT_EQ(tk.get_var("::hostile").str(), t);
    tk.call("ttk::label", ".bound", "-textvariable", "::hostile");
    EXPECT_EQ(tk.call(".bound", "cget", "-text").str(), t);
    tk.unset_var("::hostile");
    expect_nothing_ran();
  }
}

TEST_F(TclSafety, CallbacksReceiveTextsLiterally) {
  for (const auto& [name, hostile] : kHostileTexts) {
    SCOPED_TRACE(name);
    clear();
    const std::string t = text(hostile);
    Interp& tk = *tk_;
    std::vector<std::string> got;
    tk.call("ttk::frame", ".target");
    // The command is called through Tcl, so the text crosses over twice: in as an argument, and
    // out again as the result.
    std::string cmd = tk.command_for(".target", [&](Args a) {
      for (const Obj& o : a) got.push_back(o.str());
      return Obj(t);
    });
    EXPECT_EQ(tk.call(cmd, t, "x").str(), t);
    // Tk substitutes %d into the binding's script before evaluating it, so here the text passes
    // through something that is run. The event is handled inside the generate call, so got is
    // complete when compared: t and "x" from the command, then t from the binding.
    tk.bind(".target", "<<Hostile>>", {"%d"}, [&](Args a) { got.push_back(a[0].str()); });
    tk.call("event", "generate", ".target", "<<Hostile>>", "-data", t);
    EXPECT_EQ(got, (std::vector<std::string>{t, "x", t}));
    expect_nothing_ran();
  }
}

// The checks above would see an injection: the same texts, evaluated as
// script on purpose, do run.
TEST(TclSafetyCheck, EvaluatedTextsWouldBeSeen) {
  // An interpreter of its own, since ::pwned is really set here and would fail the checks of the
  // suite that shares one.
  Interp tk;
  test::TempDir dir;
  tk.call("subst", "[set ::pwned 1]");
  EXPECT_TRUE(tk.var_exists("::pwned"));
#ifdef _WIN32
  // cmd.exe's echo, into a file by Tcl's own redirection (Tcl takes the
  // path with forward slashes).
  tk.call("subst", "[exec cmd.exe /c echo ran > " + (dir / "ran").generic_string() + "]");
#else
  // exec waits for the program to finish, so the file can be looked for at once.
  tk.call("subst", "[exec touch " + (dir / "ran").string() + "]");
#endif
  EXPECT_TRUE(std::filesystem::exists(dir / "ran"));
}

}  // namespace
}  // namespace pelmora::tk
