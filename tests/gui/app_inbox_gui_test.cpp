// Links from outside the window: the command line's texts and later starts'
// hand-overs take the way of the link field's Return, without touching the
// field; a dropped message is logged. Without tkdnd the window works and the
// log says so once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "gui/app_probe.h"
#include "gui/app_test_support.h"
#include "support/gui_wait.h"

namespace pelmora {
namespace {

using testing::HasSubstr;

// Links to a closed port of this machine: their jobs fail at once.
std::string link(int n) { return "http://127.0.0.1:9/" + std::to_string(n); }

std::size_t log_lines_with(App& app, const std::string& part) {
  const auto& entries = test::probe(app).app_log().entries();
  return static_cast<std::size_t>(std::count_if(
      entries.begin(), entries.end(), [&](const std::string& e) { return e.find(part) != e.npos; }));
}

std::vector<std::string> urls_of_jobs(App& app) {
  std::vector<std::string> urls;
  for (const Job& job : test::probe(app).jobs()) urls.push_back(job.url);
  return urls;
}

TEST(AppInbox, TextsFromOutsideAddTheirLinksAsReturnDoes) {
  test::AppFolders folders;
  folders.write_settings();
  tk::Interp tk;
  StartRequest start;
  start.texts = {"Смотри " + link(1), link(2)};
  auto app = std::make_unique<App>(tk, folders.paths(), std::move(start));
  test::Dialogs dialogs(tk);
  test::AppProbe probe = test::probe(*app);
  EXPECT_THAT(urls_of_jobs(*app), testing::ElementsAre(link(1), link(2)));

  // The user's own text in the field stays through a hand-over.
  probe.url_text().call("insert", "end", "моё");
  probe.events()->post(HandoverEvent{.texts = {"ещё " + link(3) + " и снова " + link(1)}});
  probe.poll();
  test::settle(tk);
  EXPECT_THAT(urls_of_jobs(*app), testing::ElementsAre(link(1), link(2), link(3)));
  EXPECT_EQ(probe.url_input().get(), "моё");
  EXPECT_EQ(probe.notice_label().call("cget", "-text").str(),
            "Пропущено повторов: 1. Эти ссылки уже в очереди.");

  probe.events()->post(HandoverEvent{.texts = {"без ссылок"}});
  probe.poll();
  test::settle(tk);
  EXPECT_EQ(probe.notice_label().call("cget", "-text").str(), "В тексте не найдено ссылок.");
  EXPECT_EQ(probe.jobs().size(), 3u);

  // A start without texts only asks for the window.
  probe.events()->post(HandoverEvent{});
  probe.poll();
  EXPECT_EQ(probe.jobs().size(), 3u);
  EXPECT_EQ(tk.call("wm", "state", ".").str(), "normal");

  probe.events()->post(HandoverEvent{.dropped = "повреждён заголовок"});
  probe.poll();
  EXPECT_EQ(probe.jobs().size(), 3u);
  EXPECT_EQ(probe.app_log().entries().back(), "Сообщение от другого запуска отброшено: повреждён заголовок.");
  EXPECT_TRUE(dialogs.seen.empty());
  app.reset();
}

TEST(AppInbox, WithoutTkdndTheWindowWorksAndTheLogSaysSoOnce) {
  test::AppFolders folders;
  folders.write_settings();
  tk::Interp tk;
  // Nowhere to look for packages: tkdnd cannot be loaded.
  tk.call("set", "auto_path", tk::Obj::list({}));
  auto app = std::make_unique<App>(tk, folders.paths());
  EXPECT_EQ(log_lines_with(*app, "tkdnd"), 1u);
  EXPECT_THAT(test::probe(*app).app_log().entries(),
              testing::Contains(testing::StartsWith("Перетаскивание ссылок в окно недоступно")));
  test::probe(*app).url_text().call("insert", "end", link(1));
  test::probe(*app).queue().add_from_text();
  EXPECT_EQ(test::probe(*app).jobs().size(), 1u);
  app.reset();

  tk::Interp with_tkdnd;
  app = std::make_unique<App>(with_tkdnd, folders.paths());
  EXPECT_EQ(log_lines_with(*app, "tkdnd"), 0u);
  app.reset();
}

}  // namespace
}  // namespace pelmora
