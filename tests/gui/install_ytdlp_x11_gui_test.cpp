// "Установить yt-dlp" pressed with real clicks, in the footer and in the
// message that yt-dlp is missing, against a release server on 127.0.0.1 laid
// out as GitHub's. Its yt-dlp is a small stand-in that answers with a
// version: what counts here is what the program does with the download, not
// yt-dlp itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ytdlp_install.h"
#include "gui/app_test_support.h"
#include "platform/find_program.h"
#include "support/desktop.h"
#include "support/scoped_env.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using testing::HasSubstr;
using testing::StartsWith;

// Large enough, at the server's rate, to be seen on its way for a second.
const std::string kProgram = "#!/bin/sh\necho 2099.01.01\n" + std::string(300000, '#') + "\n";

std::string sha256_of(const std::string& data) {
  test::TempDir dir;
  test::write_file(dir / "f", data);
  std::string out;
  if (test::run({"sha256sum", (dir / "f").string()}, &out) != 0 || out.size() < 64)
    throw std::runtime_error("sha256sum failed");
  return out.substr(0, 64);
}

// PATH without its folders that hold a yt-dlp: the program must find none.
std::string path_without_ytdlp() {
  std::string result;
  const std::string path = platform::get_env("PATH").value_or("");
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty() && !fs::exists(fs::path(dir) / "yt-dlp")) result += (result.empty() ? "" : ":") + dir;
    start = end + 1;
  }
  return result;
}

class InstallYtdlp : public testing::Test {
 protected:
  // A release whose SHA2-256SUMS gives `digest` for this platform's file.
  // Through the proxy of the settings, the releases are on a host that
  // exists nowhere, and only the proxy (the same server, which answers a
  // proxy request by its path) can answer.
  void start(const std::string& digest, bool through_proxy = false) {
    const std::string asset(ytdlp_asset_name());
    ServerConfig config{.rate = 200000};
    for (const std::string& file : {std::string("SHA2-256SUMS"), asset})
      config.routes["/releases/latest/download/" + file] = {
          .status = 302, .location = "/releases/download/2099.01.01/" + file};
    config.routes["/releases/download/2099.01.01/SHA2-256SUMS"] = {.body = digest + "  " + asset + "\n"};
    config.routes["/releases/download/2099.01.01/" + asset] = {.body = kProgram};
    server = std::make_unique<LocalServer>(config);
    folders.write_settings();
    if (through_proxy) {
      Settings s = load_settings(folders.settings());
      s.options.proxy = server->url("");
      save_settings(s, folders.settings());
    }
    AppPaths paths = folders.paths(folders.dir / "bin");
    paths.ytdlp_releases = through_proxy ? "http://releases.invalid/releases" : server->url("/releases");
    app = std::make_unique<App>(tk, paths);
    dialogs = std::make_unique<test::Dialogs>(tk);
    dialogs->press = [this](const tk::Window& button) { click(button); };
    ASSERT_TRUE(test::wait_until(
        tk, [&] { return test::probe(*app).root().mapped() && test::probe(*app).engine_events() >= 2; },
        30s));
    test::settle(tk);
  }
  void TearDown() override {
    // An installation still under way ends with its server, before the App.
    if (app)
      test::wait_until(
          tk, [&] { return !test::probe(*app).engine().installing(); }, 30s);
    if (dialogs)
      for (const auto& f : dialogs->failures) ADD_FAILURE() << f;
    dialogs.reset();
    app.reset();
  }

  void click(const tk::Window& w) {
    test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                   std::to_string(w.rooty() + w.height() / 2), "click", "1"});
  }
  std::string status() const { return test::probe(*app).engine_label().cget("-text").str(); }
  std::string tail() const {
    return std::string(" · ffmpeg: ") + (test::probe(*app).tools().ffmpeg ? "есть" : "нет") + " · JS: " +
           (test::probe(*app).tools().js_runtime ? test::probe(*app).tools().js_runtime->name : "нет");
  }
  bool shown(const tk::Window& w) { return w.mapped(); }
  std::vector<std::string> app_log() const {
    return {test::probe(*app).app_log().entries().begin(), test::probe(*app).app_log().entries().end()};
  }
  fs::path installed() const { return folders.user_bin() / "yt-dlp"; }

  test::ScopedEnv path_{"PATH", path_without_ytdlp()};
  test::PrivateDesktop desk{/*window_manager=*/true};
  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<LocalServer> server;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

TEST_F(InstallYtdlp, TheFooterOffersItAndThenNamesTheInstalledVersion) {
  start(sha256_of(kProgram), /*through_proxy=*/true);
  ASSERT_FALSE(test::probe(*app).tools().ytdlp);
  // Once the check has run, the line still says that there is none.
  EXPECT_EQ(status(), "yt-dlp: нет" + tail());
  EXPECT_TRUE(shown(test::probe(*app).install_button()));
  EXPECT_FALSE(shown(test::probe(*app).update_button()));
  EXPECT_EQ(test::probe(*app).install_button().cget("-text").str(), "Установить yt-dlp");

  click(test::probe(*app).install_button());
  // The download is seen on its way on the line.
  ASSERT_TRUE(test::wait_until(
      tk,
      [&] {
        return status().starts_with("Установка yt-dlp: ") && status().find(" из ") != std::string::npos;
      },
      20s))
      << status();
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return status().starts_with("yt-dlp 2099.01.01 · "); }, 60s))
      << status();
  EXPECT_EQ(status(), "yt-dlp 2099.01.01" + tail());
  EXPECT_EQ(test::probe(*app).tools().ytdlp, installed().string());
  EXPECT_TRUE(shown(test::probe(*app).update_button()));
  EXPECT_FALSE(shown(test::probe(*app).install_button()));
  EXPECT_FALSE(test::probe(*app).update_button().call("instate", "disabled").to_bool());
  EXPECT_EQ(test::read_file(installed()), kProgram);
  EXPECT_EQ(platform::find_program("yt-dlp", std::vector<fs::path>{folders.dir / "bin", folders.user_bin()}),
            installed());
  EXPECT_THAT(app_log(), testing::Contains("yt-dlp установлен: " + installed().string()));
  EXPECT_TRUE(dialogs->seen.empty());
}

TEST_F(InstallYtdlp, AMismatchFromTheMissingToolMessageLeavesNothingAndSaysSo) {
  start(std::string(64, '0'));
  dialogs->answers = {1};  // "Установить yt-dlp", then "Понятно"
  test::put_links(*app, server->url("/clip.mp4"));
  click(test::probe(*app).download_button());
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return dialogs->seen.size() >= 2 && !test::probe(*app).engine().installing(); }, 60s));
  ASSERT_EQ(dialogs->seen.size(), 2u);
  EXPECT_EQ(dialogs->seen[0].buttons, (std::vector<std::string>{"Установить yt-dlp", "Закрыть"}));
  EXPECT_THAT(dialogs->seen[0].message, StartsWith("Не найден yt-dlp.\n\n"));
  EXPECT_THAT(dialogs->seen[0].message, HasSubstr(folders.user_bin().string()));
  EXPECT_THAT(dialogs->seen[0].message, HasSubstr("sudo apt install pipx\npipx install yt-dlp"));
  EXPECT_THAT(dialogs->seen[0].message, testing::Not(HasSubstr("рядом с программой")));
  EXPECT_EQ(
      dialogs->seen[1].message,
      "Скачанный yt-dlp не совпал с контрольной суммой из выпуска (SHA2-256SUMS). Файл удалён, yt-dlp не "
      "установлен. Попробуйте ещё раз позже.");
  EXPECT_TRUE(test::files_under(folders.user_bin()).empty());
  EXPECT_FALSE(test::probe(*app).tools().ytdlp);
  EXPECT_EQ(status(), "yt-dlp: нет" + tail());
  EXPECT_TRUE(shown(test::probe(*app).install_button()));
  EXPECT_FALSE(test::probe(*app).install_button().call("instate", "disabled").to_bool());
  EXPECT_TRUE(test::probe(*app).jobs().empty());
  // The whole program was fetched and then thrown away.
  bool fetched = false;
  for (const test::ServerRequest& r : server->requests())
    fetched = fetched || (r.target.ends_with(std::string(ytdlp_asset_name())) && r.status == 200 &&
                          r.sent == static_cast<long long>(kProgram.size()));
  EXPECT_TRUE(fetched);
}

}  // namespace
}  // namespace pelmora
