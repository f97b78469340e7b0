// The main window as a user meets it, through real input on a private display
// with a window manager: what "Скачать" says with nothing to add, the queue
// summary, failures said in Russian, the folder field and the program log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/app_test_support.h"
#include "support/desktop.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using testing::HasSubstr;

class AppWindow : public testing::Test {
 protected:
  // One display for the program: Tk keeps its connection to it.
  static void SetUpTestSuite() { desk_ = new test::PrivateDesktop(/*window_manager=*/true); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }

  void start(int parallel = 2) {
    folders.write_settings(parallel);
    app = std::make_unique<App>(tk, folders.paths());
    dialogs = std::make_unique<test::Dialogs>(tk);
    ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).root().mapped(); }));
    test::settle(tk);
  }
  void TearDown() override {
    if (app) test::stop_all_jobs(*app);
    if (dialogs) {
      for (const auto& d : dialogs->seen) ADD_FAILURE() << "unexpected dialog: " << d.message;
      for (const auto& f : dialogs->failures) ADD_FAILURE() << f;
    }
    dialogs.reset();
    app.reset();
  }

  // Moves the pointer to the middle of `w` and clicks there.
  static void click(const tk::Window& w) {
    test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                   std::to_string(w.rooty() + w.height() / 2), "click", "1"});
  }
  std::string focus() { return tk.call("focus").str(); }
  std::string summary() { return test::probe(*app).summary_label().cget("-text").str(); }

  static inline test::PrivateDesktop* desk_ = nullptr;
  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

TEST_F(AppWindow, DownloadWithAnEmptyFieldAsksForALinkAndPutsTheFocusInTheField) {
  start();
  // The user is elsewhere in the window: in the folder field.
  click(test::probe(*app).folder_entry());
  ASSERT_TRUE(test::wait_until(tk, [&] { return focus() == test::probe(*app).folder_entry().path(); }));
  click(test::probe(*app).download_button());
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).notice_label().mapped(); }));
  EXPECT_EQ(test::probe(*app).notice_label().cget("-text").str(), "Вставьте ссылку на видео.");
  EXPECT_TRUE(test::wait_until(tk, [&] { return focus() == test::probe(*app).url_text().path(); }))
      << focus();
  // Typing goes on in the field, and the first change hides the notice.
  test::xdotool({"type", "--delay", "5", "x"});
  EXPECT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).url_input().get() == "x"; }));
  EXPECT_TRUE(test::wait_until(tk, [&] { return !test::probe(*app).notice_label().mapped(); }));
}

TEST_F(AppWindow, AStoppedDownloadIsCountedInTheSummary) {
  LocalServer server(ServerConfig{.root = test::app_media(), .rate = 8000});
  start(/*parallel=*/1);
  test::add_links(*app, server.url("/big.mp4") + "\n" + server.url("/big2.mp4"));
  ASSERT_TRUE(test::wait_until(tk, [&] { return summary() == "Загружается 1 · В очереди 1"; }));
  // The queued one is stopped with its card's button.
  Job& queued = *test::job_of(*app, 2);
  ASSERT_TRUE(queued.card);
  click(queued.card->primary_button);
  ASSERT_TRUE(test::wait_until(tk, [&] { return queued.state == STOPPED; }));
  EXPECT_TRUE(test::wait_until(tk, [&] { return summary() == "Загружается 1 · Остановлено 1"; }))
      << summary();
}

}  // namespace
}  // namespace pelmora
