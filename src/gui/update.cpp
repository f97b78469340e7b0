// The tool status line in the footer and yt-dlp's self-update under its two
// time limits.
#include <thread>

#include "engine/http.h"
#include "gui/app.h"
#include "widgets/dialogs.h"

namespace pelmora {

namespace {

// Where Windows names winget, Debian's command for a JavaScript runtime
// (Debian packages no Deno).
#ifdef _WIN32
constexpr std::string_view kJsInstall = "winget install DenoLand.Deno";
#else
constexpr std::string_view kJsInstall = "sudo apt install nodejs";
#endif

constexpr std::string_view kSuccessPrefix = "Updated yt-dlp";

}  // namespace

void App::_report_tools() {
  _render_log();
  if (!tools.ytdlp) _append_app_log("Не найден yt-dlp: без него загрузка невозможна.");
  if (!tools.ffmpeg)
    _append_app_log("Не найден ffmpeg: качество будет ограничено готовыми файлами, звук извлечь нельзя.");
  if (!tools.js_runtime)
    _append_app_log("Не найдены Deno или Node.js: YouTube может отдавать не все форматы. Установка: " +
                    std::string(kJsInstall));
  _show_engine_info(std::nullopt, std::nullopt);
}

void App::_check_engine_async() {
  // Here, with the window shown, rather than in the worker or at the start.
  prepare_http();
  // The worker gets copies and the queue; it never sees the App.
  std::thread([queue = events, tools = tools, api = paths.release_api] {
    try {
      const std::string version = ytdlp_version(tools).value_or("не отвечает");
      queue->post(EngineEvent{version, std::nullopt});
      queue->post(EngineEvent{version, latest_ytdlp_release(std::chrono::seconds(10), api)});
    } catch (...) {
      // The check is optional: a failure leaves the line as it is.
    }
  }).detach();
}

void App::_show_engine_info(const std::optional<std::string>& version,
                            const std::optional<std::string>& latest) {
  const std::string base = "yt-dlp " + version.value_or(tools.ytdlp ? "…" : "нет") +
                           " · ffmpeg: " + (tools.ffmpeg ? "есть" : "нет") +
                           " · JS: " + (tools.js_runtime ? tools.js_runtime->name : "нет");
  // The release tag is shown only as text, and only when it reads as a
  // version newer than the installed one.
  const bool newer = is_newer(latest, version);
  engine_label->configure(
      {{"-text", newer ? "Доступна новая версия yt-dlp: " + *latest + " · " + base : base},
       {"-foreground", newer ? ACCENT : TEXT_3}});
  update_button->configure({{"-style", newer ? "Notice.TButton" : "TButton"}});
}

void App::_update_engine() {
  for (const Job& job : jobs)
    if (job.state == RUNNING) {
      show_message(root, theme, APP_NAME, "Дождитесь окончания загрузок или остановите их.");
      return;
    }
  // The button is disabled meanwhile; a second press queued before that
  // must not start a second updater.
  if (_updating || !tools.ytdlp) return;
  _updating = true;
  _update_succeeded = false;
  _select(std::nullopt);
  _set_log_visible(true);
  _refresh_summary();
  engine_label->configure({{"-text", "Обновление yt-dlp…"}, {"-foreground", TEXT_3}});
  _append_app_log("Обновление yt-dlp: " + *tools.ytdlp);
  // The callbacks run on the task's reader thread: they hold the queue only.
  std::shared_ptr<EventQueue> queue = events;
  _update_task = platform::ProcessTask::create(
      update_command(tools, settings.options),
      [queue](const std::string& line) { queue->post(UpdateLineEvent{line}); },
      [queue](std::int64_t code) { queue->post(UpdateExitEvent{code}); });
  _update_task->start();
  _arm_update_timer(update_timeout);
}

void App::_arm_update_timer(std::chrono::milliseconds delay) {
  if (_update_timer) tk.cancel(*_update_timer);
  _update_timer = tk.after(delay, [this] { _on_update_timeout(); });
}

void App::_on_update_timeout() {
  _update_timer.reset();
  // The exit arrives as an ordinary "update-exit" event once the tree is
  // gone.
  if (_update_task) _stop_in_background(_update_task);
}

void App::_on_update_line(const std::string& line) {
  _append_app_log(line);
  if (!_update_task || !line.starts_with(kSuccessPrefix)) return;
  _update_succeeded = true;
  _arm_update_timer(update_exit_grace);
}

void App::_finish_update(std::int64_t code) {
  if (!_update_task) return;  // no update under way: nothing of ours ended
  if (_update_timer) tk.cancel(*_update_timer);
  _update_timer.reset();
  const std::shared_ptr<platform::ProcessTask> task = std::move(_update_task);
  _update_task.reset();
  _updating = false;
  settle_ytdlp_update(*tools.ytdlp, _update_succeeded);
  if (_update_succeeded || code == 0)
    _append_app_log("Обновление завершено.");
  else if (task->stopped())
    _append_app_log(
        "GitHub долго не отвечает, обновление отменено. Прежняя версия на месте. Нажмите кнопку ещё раз или "
        "укажите прокси в настройках.");
  else
    _append_app_log("Обновление не удалось (код " + std::to_string(code) + "). Причина указана выше.");
  _check_engine_async();
  _schedule();
  _after_queue_change();
}

}  // namespace pelmora
