// The real yt-dlp of the set-up updating itself, pressed with a real click:
// the set-up's package does not update itself, and with the proxy pointing at
// a closed port of this machine the run never reaches the network. It ends
// with yt-dlp's own explanation and the failure message, which says the
// network problem in Russian, and yt-dlp still runs afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/app_test_support.h"
#include "support/desktop.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::ContainsRegex;

TEST(RealUpdate, TheSetUpsYtdlpRefusesAndStillRunsAfterwards) {
  test::PrivateDesktop desk(/*window_manager=*/true);
  tk::Interp tk;
  test::AppFolders folders;
  const std::string ytdlp = test::require_tool("yt-dlp").string();
  folders.write_settings();
  Settings s = load_settings(folders.settings());
  s.options.proxy = "http://127.0.0.1:9";
  save_settings(s, folders.settings());
  App app(tk, folders.paths(test::build_dir() / "bin"));
  // The version probe may take its whole minute on a busy machine.
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::probe(app).root().mapped() && test::probe(app).engine_events() >= 1; }, 120s));
  test::settle(tk);
  const tk::Window& button = test::probe(app).update_button();
  test::xdotool({"mousemove", std::to_string(button.rootx() + button.width() / 2),
                 std::to_string(button.rooty() + button.height() / 2), "click", "1"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(app).updating(); }));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !test::probe(app).updating(); }, 120s));
  const auto& log = test::probe(app).app_log().entries();
  ASSERT_GE(log.size(), 2u);
  EXPECT_THAT(
      log.back(),
      ContainsRegex("^Обновление не удалось \\(код [0-9]+\\)\\. Проблема с сетью: проверьте интернет или "
                    "прокси\\.$"));
  EXPECT_THAT(log[log.size() - 2], testing::HasSubstr("ERROR"));
  std::string out;
  EXPECT_EQ(test::run({ytdlp, "--version"}, &out), 0);
  EXPECT_FALSE(out.empty());
  EXPECT_FALSE(std::filesystem::exists(ytdlp + ".old"));
}

}  // namespace
}  // namespace pelmora
