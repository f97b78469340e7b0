// The settings window's checks, and the window built and used on the real
// Tk (also under Wine): the messages in their order, nothing stored before a
// valid save, the texts stored trimmed and as typed.
#include "gui/settings_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/app_test_support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Runs settings_problem alone over a table of inputs, then drives the built window by setting its
// Tk variables and invoking its buttons, with no pointer or keyboard. The proxy and limit messages
// serve both, so the window must show exactly what the check returns. The window tests compare the
// settings file's raw text from before with the text after refused saves or a cancel.
const std::string kProxy = "Адрес прокси должен выглядеть так: socks5://127.0.0.1:1080 или http://host:port";
const std::string kLimit = "Ограничение скорости должно быть положительным числом.";
const std::string kFile = "Файл cookies не найден.";

TEST(SettingsProblem, TheFirstFailingCheckInOrder) {
  test::TempDir dir;
  test::write_file(dir / "cookies.txt", "# Netscape HTTP Cookie File\n");
  const std::string file = (dir / "cookies.txt").string(), folder = dir.path().string(),
                    missing = (dir / "missing.txt").string();
  struct Case {
    const char* name;
    std::string proxy, limit, file, problem;
  };
  // Rows with several bad fields pin the order: bare_host_and_port also has a bad limit and a
  // missing file, yet expects kProxy, while letters has a good proxy and reports the limit before
  // the file. Empty fields pass. 1e309 is beyond the largest double (about 1.8e308), and -0 and
  // 0,0 are zero, hence not positive.
  const Case cases[] = {
      {"all_empty", "", "", "", ""},
      {"all_valid", " socks5://127.0.0.1:1080 ", " 1,5 ", " " + file + " ", ""},
      {"bare_host_and_port", "127.0.0.1:1080", "abc", missing, kProxy},
      {"newline_in_proxy", "http://a\nb:1", "", "", kProxy},
      {"space_in_proxy", "http://a b:1", "", "", kProxy},
      {"unknown_scheme", "ftp://host:21", "", "", kProxy},
      {"overflow", "", "1e309", "", kLimit},
      {"nan", "", "NaN", "", kLimit},
      {"minus_zero", "", "-0", "", kLimit},
      {"zero_with_comma", "", "0,0", "", kLimit},
      {"negative", "", "-2", "", kLimit},
      {"letters", "http://h:1", "fast", missing, kLimit},
      {"decimal_comma", "", "1,5", "", ""},
      {"folder", "", "2", folder, kFile},
      {"missing_file", "", "", missing, kFile},
  };
  for (const Case& c : cases) EXPECT_EQ(settings_problem(c.proxy, c.limit, c.file), c.problem) << c.name;
}

class SettingsWindow : public testing::Test {
 protected:
  void SetUp() override {
    Settings s;
    s.options.folder = folders.downloads().string();
    s.options.cookies_browser = "netscape";
    // Must come before the App is built, so that it starts from these values and the tests have a
    // file to compare.
    save_settings(s, folders.settings());
    app = std::make_unique<App>(tk, folders.paths(folders.dir / "bin"));
  }
  // Members are destroyed in reverse order: the App first, then the interpreter it was given, then
  // the folders.
  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
};

TEST_F(SettingsWindow, BuildsValidatesAndSavesOnlyValidInput) {
  const std::string stored = test::read_file(folders.settings());
  test::probe(*app).open_settings();
  test::AppProbe::Dialog d = test::probe(*test::probe(*app).settings_dialog());
  EXPECT_EQ(d.window().cget("-background").str(), SURFACE);
  EXPECT_EQ(tk.call("wm", "title", d.window().path()).str(), "Настройки");
  EXPECT_EQ(d.browser_box().call("get").str(), "Не использовать");
  EXPECT_EQ(d.parallel_box().call("get").str(), "2");
  // Both fields are wrong, so only the first message may show; with the proxy corrected below, the
  // untouched 0 brings up the second.
  tk.set_var(d.proxy_var(), "127.0.0.1:1080");
  tk.set_var(d.limit_var(), "0");
  d.save_button().call("invoke");
  EXPECT_EQ(d.error_label().cget("-text").str(), kProxy);
  tk.set_var(d.proxy_var(), " http://proxy:3128 ");
  d.save_button().call("invoke");
  EXPECT_EQ(d.error_label().cget("-text").str(), kLimit);
  EXPECT_EQ(test::read_file(folders.settings()), stored);
  // The limit is stored as trimmed text, so the comma survives: "1,5 " becomes "1,5", not a
  // converted number.
  tk.set_var(d.limit_var(), "1,5 ");
  tk.set_var(d.browser_var(), "Firefox");
  tk.set_var(d.parallel_var(), "4");
  d.save_button().call("invoke");
  EXPECT_FALSE(d.window().exists());
  const Settings saved = load_settings(folders.settings());
  EXPECT_EQ(saved.options.proxy, "http://proxy:3128");
  EXPECT_EQ(saved.options.speed_limit_mb, "1,5");
  EXPECT_EQ(saved.options.cookies_browser, "firefox");
  EXPECT_EQ(saved.parallel, 4);
}

TEST_F(SettingsWindow, CancelChangesNothing) {
  const std::string stored = test::read_file(folders.settings());
  // A copy, so that later changes inside the App cannot alter it too.
  const Settings before = test::probe(*app).settings();
  test::probe(*app).open_settings();
  test::AppProbe::Dialog d = test::probe(*test::probe(*app).settings_dialog());
  tk.set_var(d.proxy_var(), "socks5://h:1");
  tk.set_var(d.parallel_var(), "5");
  d.cancel_button().call("invoke");
  EXPECT_FALSE(d.window().exists());
  EXPECT_EQ(test::probe(*app).settings(), before);
  EXPECT_EQ(test::read_file(folders.settings()), stored);
}

}  // namespace
}  // namespace pelmora
