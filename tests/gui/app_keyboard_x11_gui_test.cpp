// The keyboard and pasting of the App under real input on a private display
// with a window manager: the Ctrl shortcuts in the Latin layout, in the
// Russian group of a two-layout keyboard and in a Russian-only keyboard, each
// action happening once; the program's own paste in the link field; Return,
// Shift+Return and Delete; the clipboard as another client set it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/clipboard.h"
#include "gui/app_test_support.h"
#include "support/desktop.h"
#include "support/hostile_texts.h"
#include "support/keyboard_layout.h"
#include "support/xclip_owner.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;

// One keyboard set-up that the shortcut tests run under. `name` becomes the ending of the test's
// name, so it must be unique and made of letters and digits.
struct Layout {
  std::string name;
  std::string layouts;  // setxkbmap -layout
  int group;            // the locked group
  // The key symbol that xdotool presses, with Ctrl, for each Latin letter.
  std::map<char, std::string> keys;
};

// The keys of both maps are the Latin letters the tests speak of; the values name what the same
// physical key gives in each layout. The key for 'v' gives Cyrillic_em in Russian, so a test can
// ask for Ctrl+V in either layout.
const std::map<char, std::string> LATIN = {{'v', "v"}, {'c', "c"}, {'x', "x"}, {'a', "a"}, {'z', "z"}};
const std::map<char, std::string> CYRILLIC = {{'v', "Cyrillic_em"},
                                              {'c', "Cyrillic_es"},
                                              {'x', "Cyrillic_che"},
                                              {'a', "Cyrillic_ef"},
                                              {'z', "Cyrillic_ya"}};

// Groups count from 0, so group 1 of "us,ru" is the Russian one. With "ru" alone no group has
// Latin letters to fall back on. The first entry is also the default of start(), so it has to stay
// the Latin one. The entries copy the two maps above, which must therefore be defined before them.
const Layout LAYOUTS[] = {
    {"Latin", "us", 0, LATIN},
    {"RussianGroupOfUsRu", "us,ru", 1, CYRILLIC},
    {"RussianOnly", "ru", 0, CYRILLIC},
};

class AppKeys : public testing::Test {
 protected:
  // The desktop is made once for a suite, before any fixture object exists, because the `tk`
  // member of each fixture is constructed before the test body runs.
  static void SetUpTestSuite() { desk_ = new test::PrivateDesktop(/*window_manager=*/true); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }

  void start(const Layout& layout = LAYOUTS[0]) {
    layout_ = layout;
    // The layout is set and its locked group confirmed before the App is built, so that no key is
    // ever sent in the wrong group.
    ASSERT_EQ(test::set_keyboard_layout(layout.layouts, layout.group), layout.group);
    folders.write_settings();
    app = std::make_unique<App>(tk, folders.paths());
    dialogs = std::make_unique<test::Dialogs>(tk);
    // Real keys and clicks need a window on the screen, so start() ends only when the root window
    // is mapped and the event loop has settled.
    ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).root().mapped(); }));
    test::settle(tk);
  }
  // Jobs are stopped while the App still exists. A dialog that came up during the test fails it;
  // then the dialog helper and the App go, both before the interpreter they use.
  void TearDown() override {
    if (app) test::stop_all_jobs(*app);
    if (dialogs)
      for (const auto& d : dialogs->seen) ADD_FAILURE() << "unexpected dialog: " << d.message;
    dialogs.reset();
    app.reset();
  }

  // Ctrl and the key that carries `letter` in the Latin layout.
  void ctrl(char letter) {
    // For 'v' this presses "ctrl+v" or "ctrl+Cyrillic_em". Only letters listed in the layout's map
    // work: operator[] would give an empty key name for another one.
    ASSERT_EQ(test::xdotool({"key", "--clearmodifiers", "ctrl+" + layout_.keys[letter]}), 0);
  }
  void key(const std::string& name) { ASSERT_EQ(test::xdotool({"key", "--clearmodifiers", name}), 0); }
  // Waits until Tk itself reports the focus on `w`; a key sent earlier could land in another
  // widget. -force takes the focus even when the application doesn't have it.
  void focus(const tk::Window& w) {
    tk.call("focus", "-force", w.path());
    ASSERT_TRUE(test::wait_until(tk, [&] { return tk.call("focus").str() == w.path(); }));
  }
  // Makes this program the clipboard's owner. The "--" ends the options, so a text that begins
  // with a dash is still taken as text.
  void set_clipboard(const std::string& text) {
    tk.call("clipboard", "clear");
    tk.call("clipboard", "append", "--", text);
  }
  // Tk raises an error when there is no text to get. Turning it into a plain string lets the wait
  // loops go on comparing until the expected text is there.
  std::string clipboard() {
    try {
      return tk.call("clipboard", "get").str();
    } catch (const tk::TclError&) {
      return "(none)";
    }
  }
  std::string field() { return test::probe(*app).url_input().get(); }
  std::string notice() { return test::probe(*app).notice_label().cget("-text").str(); }
  // Asked apart from notice(), because a label that is off the screen still has its -text.
  bool notice_shown() { return test::probe(*app).notice_label().mapped(); }
  // Clicks the middle of the widget in screen coordinates, so the widget must be mapped and not
  // covered there.
  void click(const tk::Window& w, int button = 1) {
    test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                   std::to_string(w.rooty() + w.height() / 2), "click", std::to_string(button)});
  }
  // Runs until every key sent so far has been handled: a marker key sent
  // last arrives after them.
  void keys_done() {
    bool seen = false;
    // Bound to "all", so the marker is seen whichever widget has the focus, as long as no earlier
    // binding of that widget ends the event.
    tk.bind("all", "<KeyPress-F12>", {}, [&] { seen = true; });
    key("F12");
    EXPECT_TRUE(test::wait_until(tk, [&] { return seen; }));
    // The handler writes to the local `seen`, so it has to be removed before this function
    // returns.
    tk.call("bind", "all", "<KeyPress-F12>", "");
  }

  static inline test::PrivateDesktop* desk_ = nullptr;
  Layout layout_;
  test::AppFolders folders;
  // Declared before the App and the dialog helper, which hold on to it, and so destroyed after
  // them.
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

class AppKeysInLayout : public AppKeys, public testing::WithParamInterface<Layout> {};

TEST_P(AppKeysInLayout, CtrlVInTheLinkFieldReplacesTheSelectionWithTheClipboardOnce) {
  start(GetParam());
  test::put_links(*app, "one two three");
  // 1.4 to 1.7 is the word "two". The paste puts "2\nнет ссылки\n" in its place, with each \r\n
  // turned into \n, and leaves "one " and " three" around it. Text without links goes in as it is.
  test::probe(*app).url_text().call("tag", "add", "sel", "1.4", "1.7");
  test::probe(*app).url_text().call("mark", "set", "insert", "1.7");
  set_clipboard("2\r\nнет ссылки\r\n");
  focus(test::probe(*app).url_text());
  ctrl('v');
  EXPECT_TRUE(test::wait_until(tk, [&] { return field() == "one 2\nнет ссылки\n three"; })) << field();
  // The wait is over at the first paste. Only the second look, after keys_done(), would show that
  // the same key press had pasted twice.
  keys_done();
  EXPECT_EQ(field(), "one 2\nнет ссылки\n three");
}

TEST_P(AppKeysInLayout, CtrlZInTheLinkFieldUndoesOneStep) {
  start(GetParam());
  test::probe(*app).url_text().call("insert", "end", "first");
  // The separator makes two undo steps of the inserts. One undo leaves "first"; a second one from
  // the same key press would empty the field.
  test::probe(*app).url_text().call("edit", "separator");
  test::probe(*app).url_text().call("insert", "end", " second");
  focus(test::probe(*app).url_text());
  ctrl('z');
  EXPECT_TRUE(test::wait_until(tk, [&] { return field() == "first"; })) << field();
  keys_done();
  EXPECT_EQ(field(), "first");
}

TEST_P(AppKeysInLayout, TheFolderEntrySelectsAllCopiesCutsAndPastesOnce) {
  start(GetParam());
  const tk::Window& entry = test::probe(*app).folder_entry();
  const std::string text = "/srv/Загрузки/видео";
  tk.set_var(test::probe(*app).folder_var(), text);
  entry.call("icursor", "end");
  focus(entry);
  ctrl('a');
  // The selection must run from index 0 to the end. Tk's usual Ctrl+A on X11 only moves the cursor
  // to the start of the line, which would leave nothing selected.
  EXPECT_TRUE(test::wait_until(tk, [&] {
    return entry.call("selection", "present").to_bool() && entry.call("index", "sel.first").to_int() == 0 &&
           entry.call("index", "sel.last").to_int() == entry.call("index", "end").to_int();
  }));
  ctrl('c');
  EXPECT_TRUE(test::wait_until(tk, [&] { return clipboard() == text; }));
  ctrl('x');
  // The cut has to empty the entry before the paste, so that one paste gives `text` and two would
  // give it twice.
  EXPECT_TRUE(test::wait_until(tk, [&] { return tk.get_var(test::probe(*app).folder_var()).str().empty(); }));
  EXPECT_EQ(clipboard(), text);
  ctrl('v');
  EXPECT_TRUE(test::wait_until(tk, [&] { return tk.get_var(test::probe(*app).folder_var()).str() == text; }));
  keys_done();
  EXPECT_EQ(tk.get_var(test::probe(*app).folder_var()).str(), text);
}

TEST_P(AppKeysInLayout, TheLogTextSelectsAllAndCopies) {
  start(GetParam());
  test::probe(*app).log().append_app_log("первая строка");
  test::probe(*app).log().append_app_log("second line");
  test::probe(*app).log().set_log_visible(true);
  focus(test::probe(*app).log_text());
  ctrl('a');
  EXPECT_TRUE(test::wait_until(tk, [&] {
    return test::probe(*app).log_text().call("tag", "ranges", "sel").to_strings() ==
           std::vector<std::string>{"1.0", test::probe(*app).log_text().call("index", "end").str()};
  }));
  // A known text goes in first, so the wait below can only end through a copy made by this Ctrl+C.
  set_clipboard("before");
  ctrl('c');
  std::string whole;
  // Built from the log's entries and not from the two lines alone, since the App may have logged
  // something of its own at the start.
  for (const std::string& entry : test::probe(*app).app_log().entries()) whole += entry + "\n";
  whole += "\n";  // the text widget's own last line end is part of "select all"
  EXPECT_TRUE(test::wait_until(tk, [&] { return clipboard() == whole; })) << clipboard();
  EXPECT_NE(whole.find("первая строка\nsecond line\n"), std::string::npos);
}

TEST_P(AppKeysInLayout, AnEntryInADialogPastesOnceAndCutsAll) {
  start(GetParam());
  tk::Window dialog = test::probe(*app).root().create("toplevel", "dialog_test");
  tk::Window entry = dialog.create("ttk::entry", "entry");
  entry.pack();
  ASSERT_TRUE(test::wait_until(tk, [&] { return entry.mapped(); }));
  set_clipboard("proxy.example:3128");
  focus(entry);
  ctrl('v');
  EXPECT_TRUE(test::wait_until(tk, [&] { return entry.call("get").str() == "proxy.example:3128"; }));
  keys_done();
  EXPECT_EQ(entry.call("get").str(), "proxy.example:3128");
  ctrl('a');
  // No wait is needed after Ctrl+A: the two keys are handled in the order they were sent, so the
  // cut finds everything selected.
  ctrl('x');
  EXPECT_TRUE(test::wait_until(tk, [&] { return entry.call("get").str().empty(); }));
  // Ctrl+V on some widgets of the main window adds links to this field, as the check button test
  // shows; from a dialog's entry it must not.
  EXPECT_EQ(field(), "");  // the link field got nothing
  dialog.destroy();
}

TEST_P(AppKeysInLayout, CtrlVOnACheckButtonAppendsTheClipboardsLinksAndCtrlCDoesNothing) {
  start(GetParam());
  test::put_links(*app, "https://first.example/0");
  set_clipboard("смотри https://a.example/1, и ещё https://b.example/2 вот");
  focus(test::probe(*app).h264_check());
  ctrl('c');
  // Ctrl+C should change nothing here, so there is no change to wait for. The marker key shows
  // that it has been handled before the clipboard and the field are compared.
  keys_done();
  EXPECT_EQ(clipboard(), "смотри https://a.example/1, и ещё https://b.example/2 вот");
  EXPECT_EQ(field(), "https://first.example/0");
  ctrl('v');
  EXPECT_TRUE(test::wait_until(tk, [&] {
    // Only the links are taken from the sentence, without its words or the comma after the first
    // link, and each goes on a line of its own below what the field held.
    return field() == "https://first.example/0\nhttps://a.example/1\nhttps://b.example/2";
  })) << field();
  keys_done();
  EXPECT_EQ(field(), "https://first.example/0\nhttps://a.example/1\nhttps://b.example/2");
}

INSTANTIATE_TEST_SUITE_P(Layouts, AppKeysInLayout, testing::ValuesIn(LAYOUTS),
                         [](const auto& info) { return info.param.name; });

TEST_F(AppKeys, ShiftInsertAndTheEditMenuPasteThroughTheProgramsReader) {
  start();
  // With nobody owning the clipboard the toolkit's own paste would do
  // nothing quietly; the program's says so.
  tk.call("selection", "clear", "-selection", "CLIPBOARD");
  // Until the clipboard has no owner, the key could still paste an earlier text and no notice
  // would come.
  ASSERT_TRUE(test::wait_for_clipboard_owned(false));
  focus(test::probe(*app).url_text());
  key("shift+Insert");
  EXPECT_TRUE(test::wait_until(tk, [&] { return notice_shown(); }));
  EXPECT_EQ(notice(), CLIPBOARD_NO_TEXT_MESSAGE);
  EXPECT_EQ(test::probe(*app).app_log().entries().back(),
            std::string("Вставка не удалась: ") + CLIPBOARD_NO_TEXT_MESSAGE);

  set_clipboard("https://menu.example/");
  click(test::probe(*app).url_text(), 3);
  const tk::Window menu(tk, test::probe(*app).url_text().child_path("edit_menu"));
  // The menu may not exist before the right click, so its existence is asked before its mapping.
  ASSERT_TRUE(test::wait_until(tk, [&] { return menu.exists() && menu.mapped(); }));
  // Takes the top of the menu entry with index 2, the one that pastes, and goes 5 pixels further
  // down to be inside it. A change in the menu's order needs a new index here.
  const int y = menu.rooty() + static_cast<int>(menu.call("yposition", 2).to_int()) + 5;
  test::xdotool({"mousemove", std::to_string(menu.rootx() + 20), std::to_string(y), "click", "1"});
  EXPECT_TRUE(test::wait_until(tk, [&] { return field() == "https://menu.example/"; })) << field();
}

TEST_F(AppKeys, ReturnRunsTheAddOperationAndShiftReturnBreaksTheLine) {
  start();
  test::put_links(*app, "слова");
  focus(test::probe(*app).url_text());
  key("shift+Return");
  EXPECT_TRUE(test::wait_until(tk, [&] { return field() == "слова\n"; })) << field();
  // Without this the missing notice would prove little, as it could still be on its way.
  keys_done();
  EXPECT_FALSE(notice_shown());
  // The add operation's notice for a text without links; no line break.
  key("Return");
  EXPECT_TRUE(test::wait_until(tk, [&] { return notice_shown(); }));
  EXPECT_EQ(notice(), "В тексте не найдено ссылок.");
  keys_done();
  // The text still ends in the single line break from Shift+Return, so Return ran the add
  // operation and typed nothing.
  EXPECT_EQ(field(), "слова\n");
  EXPECT_TRUE(test::probe(*app).jobs().empty());
}

TEST_F(AppKeys, DeleteEditsFieldsAndRemovesOnlyTheSelectedJobFromAButton) {
  start();
  ASSERT_TRUE(
      test::probe(*app).queue().add_job("https://one.example/", test::probe(*app).settings().options));
  ASSERT_TRUE(
      test::probe(*app).queue().add_job("https://two.example/", test::probe(*app).settings().options));
  // Stopped: removing one must not start the other.
  for (Job& j : test::probe(*app).jobs()) j.state = std::string(STOPPED);
  test::put_links(*app, "abc");
  test::probe(*app).url_text().call("mark", "set", "insert", "1.1");
  // A job is selected while the text field has the focus. Delete then takes the "b" after the
  // cursor, "abc" becoming "ac", and both jobs stay.
  test::probe(*app).log().select("job2");
  focus(test::probe(*app).url_text());
  key("Delete");
  EXPECT_TRUE(test::wait_until(tk, [&] { return field() == "ac"; }));
  EXPECT_EQ(test::probe(*app).jobs().size(), 2u);

  // With the same selection but the focus on a button, Delete removes job 2. Job 1 stays, and the
  // log no longer belongs to a job.
  focus(test::probe(*app).download_button());
  key("Delete");
  EXPECT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).jobs().size() == 1; }));
  EXPECT_NE(test::job_of(*app, 1), nullptr);
  EXPECT_FALSE(test::probe(*app).log_job());

  key("Delete");  // nothing selected any more
  keys_done();
  EXPECT_EQ(test::probe(*app).jobs().size(), 1u);
}

TEST_F(AppKeys, DeleteInADialogNeverReachesTheMainWindow) {
  start();
  ASSERT_TRUE(
      test::probe(*app).queue().add_job("https://one.example/", test::probe(*app).settings().options));
  test::probe(*app).log().select("job1");
  tk::Window dialog = test::probe(*app).root().create("toplevel", "dialog_test");
  // A button, because Delete on a button of the main window does remove the selected job; here
  // only the window differs.
  tk::Window button = dialog.create("ttk::button", "ok", {{"-text", "OK"}});
  button.pack();
  ASSERT_TRUE(test::wait_until(tk, [&] { return button.mapped(); }));
  focus(button);
  key("Delete");
  keys_done();
  EXPECT_EQ(test::probe(*app).jobs().size(), 1u);
  dialog.destroy();
}

// The paste button with the clipboard as another client holds it.
struct ClipboardCase {
  std::string name;
  std::optional<std::string> data;  // nullopt: nobody owns the clipboard
  // The target under which the text is offered. It isn't used when `data` is nullopt, as no owner
  // is started then.
  std::string type = "UTF8_STRING";
  std::string field;   // the field afterwards (it starts with "keep")
  std::string notice;  // the notice shown, "" for none
};

class AppPasteButton : public AppKeys, public testing::WithParamInterface<ClipboardCase> {};

TEST_P(AppPasteButton, ShowsTheOutcome) {
  const ClipboardCase& c = GetParam();
  start();
  test::put_links(*app, "keep");
  // Declared outside the branch so that the owner lives through the click and the checks; the
  // clipboard must stay held while the program reads it.
  std::unique_ptr<test::XclipOwner> owner;
  if (c.data)
    owner = std::make_unique<test::XclipOwner>(*c.data, c.type);
  else
    ASSERT_TRUE(test::wait_for_clipboard_owned(false));
  test::settle(tk);
  click(test::probe(*app).paste_button());
  // The wait depends on what should change. Where a notice is expected the field is "keep" from
  // the beginning, so waiting for the field would end before the click had done anything.
  if (c.notice.empty())
    EXPECT_TRUE(test::wait_until(tk, [&] { return field() == c.field; })) << field();
  else
    EXPECT_TRUE(test::wait_until(
        tk, [&] { return notice_shown() && notice() == c.notice; }, 10s))
        << notice();
  EXPECT_EQ(field(), c.field);
}

// LinkAfterANul gives its length, 18 + 1 + 18 = 37 bytes, because a std::string made from the bare
// literal would end at the NUL. Only the link before the NUL is expected in the field.
INSTANTIATE_TEST_SUITE_P(
    Clipboards, AppPasteButton,
    testing::Values(ClipboardCase{"PlainWords", "просто слова без ссылок", "UTF8_STRING", "keep",
                                  "В буфере обмена нет ссылок."},
                    ClipboardCase{"TwoLinksAmongWords", "см. https://a.example/1 и\r\nhttps://b.example/2.",
                                  "UTF8_STRING", "keep\nhttps://a.example/1\nhttps://b.example/2", ""},
                    ClipboardCase{"Empty", std::nullopt, "", "keep", CLIPBOARD_NO_TEXT_MESSAGE},
                    ClipboardCase{"OnlyAnImage", "\x89PNG\r\n", "image/png", "keep",
                                  CLIPBOARD_NO_TEXT_MESSAGE},
                    ClipboardCase{"LinkAfterANul", std::string("https://c.example/\0https://d.example/", 37),
                                  "UTF8_STRING", "keep\nhttps://c.example/", ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(AppKeys, AnOwnerThatNeverAnswersLeavesTheFieldAsItWas) {
  start();
  test::put_links(*app, "keep");
  test::XclipOwner owner("https://never.example/");
  test::settle(tk);
  // Frozen only after it has taken the clipboard: the program must find an owner that doesn't
  // reply, which gives a different notice from a clipboard without an owner.
  owner.freeze();
  focus(test::probe(*app).url_text());
  ctrl('v');
  EXPECT_TRUE(test::wait_until(
      tk, [&] { return notice_shown(); }, 15s));
  EXPECT_EQ(notice(), CLIPBOARD_BUSY_MESSAGE);
  EXPECT_EQ(field(), "keep");
}

// A selection this large comes in pieces; it is pasted whole.
TEST_F(AppKeys, TenMegabytesOfTextArePastedWhole) {
  start();
  test::put_links(*app, "keep");
  // The paste goes in front of "keep", so that word at the end of the expected text shows that the
  // whole selection arrived before it.
  test::probe(*app).url_text().call("mark", "set", "insert", "1.0");
  std::string data;
  // Stops after the first full line that reaches ten million bytes. The first line has 34 bytes,
  // as each letter of "слово" takes two, and 33 once its \r is gone.
  for (int i = 0; data.size() < 10'000'000; ++i)
    data += "https://big.example/" + std::to_string(i) + " слово\r\n";
  test::XclipOwner owner(data);
  test::settle(tk);
  focus(test::probe(*app).url_text());
  ctrl('v');
  std::string expected;
  for (char ch : data)
    if (ch != '\r') expected += ch;
  expected += "keep";
  // A notice ends the wait too, so a failed paste is reported at once instead of after the full
  // minute. Comparing sizes is enough for the wait; the contents are compared below.
  EXPECT_TRUE(test::wait_until(
      tk, [&] { return field().size() == expected.size() || notice_shown(); }, 60s));
  EXPECT_FALSE(notice_shown()) << notice();
  // Compared inside EXPECT_TRUE so that a failure prints two sizes and not megabytes of text.
  EXPECT_TRUE(field() == expected) << field().size() << " bytes of " << expected.size();
  // Still answering input.
  key("End");
  keys_done();
}

}  // namespace
}  // namespace pelmora
