// The tool status line in the footer, the installation of a missing yt-dlp,
// and yt-dlp's self-update under its two time limits.
#include "gui/engine_status.h"

#include <thread>

#include "engine/error_hints.h"
#include "engine/format.h"
#include "engine/http.h"
#include "engine/unicode_text.h"
#include "gui/job.h"
#include "gui/log_panel.h"
#include "gui/main_window.h"
#include "gui/stopping.h"
#include "platform/app_paths.h"
#include "platform/utf8_path.h"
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
// How often the installation's worker reports its progress at most.
constexpr std::chrono::milliseconds kProgressInterval{100};
constexpr std::string_view kErrorPrefix = "ERROR:";

}  // namespace

EngineStatus::EngineStatus(tk::Interp& tk, Theme& theme, const tk::Window& footer, const Tools& tools,
                           const Settings& settings, std::shared_ptr<EventQueue> events, Sources sources,
                           LogPanel& log, Hooks hooks)
    : tk_(tk),
      theme_(theme),
      root_(tk, "."),
      tools_(tools),
      settings_(settings),
      events_(std::move(events)),
      sources_(std::move(sources)),
      log_(log),
      hooks_(std::move(hooks)) {
  footer.grid_columnconfigure(0, {{"-weight", 1}});
  engine_label_ = footer.create("ttk::label", "engine", {{"-style", "Dim.TLabel"}});
  engine_label_->grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}});
  update_button_ =
      footer.create("ttk::button", "update", {{"-text", "Обновить yt-dlp"}, {"-style", "TButton"}},
                    [this] { update_engine(); });
  update_button_->grid({{"-row", 0}, {"-column", 1}, {"-sticky", "e"}});
  // In the update button's place while yt-dlp is missing (show_engine_info).
  install_button_ =
      footer.create("ttk::button", "install", {{"-text", "Установить yt-dlp"}, {"-style", "Notice.TButton"}},
                    [this] { install_ytdlp(); });
  install_button_->grid({{"-row", 0}, {"-column", 1}, {"-sticky", "e"}});
  install_button_->grid_remove();
}

EngineStatus::~EngineStatus() {
  try {
    if (update_timer_) tk_.cancel(*update_timer_);
  } catch (...) {
    // The interpreter is on its way out: nothing is left to cancel.
  }
}

void EngineStatus::enable_update(bool enabled) { enable(*update_button_, enabled); }

void EngineStatus::on_engine_event(const EngineEvent& event) {
  ++engine_events_;
  // The check posts the version first, then again with the release query's
  // answer (none when the query failed): each is written once.
  if (event.version && event.version != logged_version_) {
    logged_version_ = event.version;
    log_.append_app_log("Версия yt-dlp: " + *event.version);
  }
  if (event.latest) log_.append_app_log("Последняя версия yt-dlp на GitHub: " + *event.latest);
  show_engine_info(event.version, event.latest);
}

void EngineStatus::report_tools() {
  log_.render_log();
  if (tools_.ytdlp) log_.append_app_log("Найден yt-dlp: " + *tools_.ytdlp);
  if (tools_.ffmpeg) log_.append_app_log("Найден ffmpeg: " + *tools_.ffmpeg);
  if (tools_.js_runtime)
    log_.append_app_log("Найден " + tools_.js_runtime->name + ": " + tools_.js_runtime->path);
  if (!tools_.ytdlp) log_.append_app_log("Не найден yt-dlp: без него загрузка невозможна.");
  if (!tools_.ffmpeg)
    log_.append_app_log("Не найден ffmpeg: качество будет ограничено готовыми файлами, звук извлечь нельзя.");
  if (!tools_.js_runtime)
    log_.append_app_log("Не найдены Deno или Node.js: YouTube может отдавать не все форматы. Установка: " +
                        std::string(kJsInstall));
  show_engine_info(std::nullopt, std::nullopt);
}

void EngineStatus::check_engine_async() {
  // Here, with the window shown, rather than in the worker or at the start.
  prepare_http();
  // The worker gets copies and the queue; it never sees this part.
  std::thread([queue = events_, tools = tools_, api = sources_.release_api] {
    try {
      // A missing yt-dlp stays "нет" on the line: only one that was found
      // can fail to answer.
      std::optional<std::string> version;
      if (tools.ytdlp) version = ytdlp_version(tools).value_or("не отвечает");
      queue->post(EngineEvent{version, std::nullopt});
      queue->post(EngineEvent{version, latest_ytdlp_release(std::chrono::seconds(10), api)});
    } catch (...) {
      // The check is optional: a failure leaves the line as it is.
    }
  }).detach();
}

void EngineStatus::show_engine_info(const std::optional<std::string>& version,
                                    const std::optional<std::string>& latest) {
  const std::string base = (tools_.ytdlp ? "yt-dlp " + version.value_or("…") : "yt-dlp: нет") +
                           " · ffmpeg: " + (tools_.ffmpeg ? "есть" : "нет") +
                           " · JS: " + (tools_.js_runtime ? tools_.js_runtime->name : "нет");
  // The release tag is shown only as text, and only when it reads as a
  // version newer than the installed one.
  const bool newer = is_newer(latest, version);
  engine_label_->configure(
      {{"-text", newer ? "Доступна новая версия yt-dlp: " + *latest + " · " + base : base},
       {"-foreground", newer ? ACCENT : TEXT_3}});
  update_button_->configure({{"-style", newer ? "Notice.TButton" : "TButton"}});
  // One of the two buttons stands in the footer's corner.
  if (tools_.ytdlp) {
    install_button_->grid_remove();
    update_button_->grid();
  } else {
    update_button_->grid_remove();
    install_button_->grid();
  }
}

std::filesystem::path EngineStatus::install_dir() const {
  return platform::tool_install_dir(sources_.bin_dir, sources_.user_bin_dir);
}

void EngineStatus::install_ytdlp() {
  if (installing_ || tools_.ytdlp) return;
  installing_ = true;
  enable(*install_button_, false);
  engine_label_->configure({{"-text", "Установка yt-dlp…"}, {"-foreground", TEXT_3}});
  InstallRequest request{.releases_base = sources_.releases,
                         .dir = install_dir(),
                         .proxy = std::string(strip_space(settings_.options.proxy))};
  log_.append_app_log("Установка yt-dlp: " + request.releases_base + "/latest/download/" +
                      std::string(ytdlp_asset_name()) + " в папку " + platform::to_utf8(request.dir));
  prepare_http();
  // The worker gets a copy of the request and the queue; it never sees this
  // part. Its progress is posted at most every kProgressInterval.
  std::thread([queue = events_, request = std::move(request)]() mutable {
    InstallResult result;
    try {
      auto last = std::chrono::steady_clock::now() - kProgressInterval;
      request.on_progress = [&queue, &last](std::uint64_t done, std::uint64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < kProgressInterval && done != total) return;
        last = now;
        queue->post(InstallProgressEvent{done, total});
      };
      result = pelmora::install_ytdlp(request);
    } catch (const std::exception& e) {
      result.outcome = InstallOutcome::file_error;
      result.detail = e.what();
    }
    queue->post(InstallExitEvent{std::move(result)});
  }).detach();
}

void EngineStatus::on_install_progress(const InstallProgressEvent& event) {
  if (!installing_ || event.done == 0) return;
  std::string text = "Установка yt-dlp: " + format_bytes(static_cast<double>(event.done));
  if (event.total >= event.done)
    text += " из " + format_bytes(static_cast<double>(event.total)) + " (" +
            std::to_string(event.done * 100 / event.total) + " %)";
  engine_label_->configure({{"-text", text}, {"-foreground", TEXT_3}});
}

void EngineStatus::finish_install(const InstallResult& result) {
  if (!installing_) return;
  installing_ = false;
  enable(*install_button_, true);
  if (result.outcome == InstallOutcome::installed) {
    const std::string path = platform::to_utf8(result.path);
    hooks_.ytdlp_installed(path);
    log_.append_app_log("yt-dlp установлен: " + path);
    show_engine_info(std::nullopt, std::nullopt);
    hooks_.refresh_summary();
    check_engine_async();
    return;
  }
  std::string message;
  switch (result.outcome) {
    case InstallOutcome::checksum_mismatch:
      message =
          "Скачанный yt-dlp не совпал с контрольной суммой из выпуска (SHA2-256SUMS). Файл удалён, yt-dlp не "
          "установлен. Попробуйте ещё раз позже.";
      break;
    case InstallOutcome::no_checksum:
      message = "В выпуске yt-dlp нет контрольной суммы для " + std::string(ytdlp_asset_name()) +
                ". Без проверки yt-dlp не установлен.";
      break;
    case InstallOutcome::http_status:
      message = "Не удалось скачать yt-dlp: сервер ответил кодом " + std::to_string(result.status) +
                ". Попробуйте ещё раз позже.";
      break;
    case InstallOutcome::file_error:
      message = "Не удалось сохранить yt-dlp в папку " + platform::to_utf8(install_dir()) + ".";
      break;
    case InstallOutcome::network:
    case InstallOutcome::installed:
      message =
          "Не удалось скачать yt-dlp: нет связи с GitHub. Проверьте интернет или укажите прокси в "
          "настройках.";
      break;
  }
  log_.append_app_log("Установка yt-dlp не удалась: " + result.detail);
  log_.append_app_log(message);
  show_engine_info(std::nullopt, std::nullopt);
  show_message(root_, theme_, APP_NAME, message);
}

void EngineStatus::update_engine() {
  if (hooks_.downloads_running()) {
    show_message(root_, theme_, APP_NAME, "Дождитесь окончания загрузок или остановите их.");
    return;
  }
  // The button is disabled meanwhile; a second press queued before that
  // must not start a second updater.
  if (updating_ || !tools_.ytdlp) return;
  updating_ = true;
  update_succeeded_ = false;
  update_error_.clear();
  log_.select(std::nullopt);
  log_.set_log_visible(true);
  hooks_.refresh_summary();
  engine_label_->configure({{"-text", "Обновление yt-dlp…"}, {"-foreground", TEXT_3}});
  log_.append_app_log("Обновление yt-dlp: " + *tools_.ytdlp);
  // The callbacks run on the task's reader thread: they hold the queue only.
  std::shared_ptr<EventQueue> queue = events_;
  update_task_ = platform::ProcessTask::create(
      update_command(tools_, settings_.options),
      [queue](const std::string& line) { queue->post(UpdateLineEvent{line}); },
      [queue](std::int64_t code) { queue->post(UpdateExitEvent{code}); });
  update_task_->start();
  arm_update_timer(update_timeout_);
}

void EngineStatus::arm_update_timer(std::chrono::milliseconds delay) {
  if (update_timer_) tk_.cancel(*update_timer_);
  update_timer_ = tk_.after(delay, [this] { on_update_timeout(); });
}

void EngineStatus::on_update_timeout() {
  update_timer_.reset();
  // The exit arrives as an ordinary "update-exit" event once the tree is
  // gone.
  if (update_task_) stop_in_background(update_task_);
}

void EngineStatus::on_update_line(const std::string& line) {
  log_.append_app_log(line);
  if (update_task_ && line.starts_with(kErrorPrefix))
    update_error_ = std::string(strip_space(std::string_view(line).substr(kErrorPrefix.size())));
  if (!update_task_ || !line.starts_with(kSuccessPrefix)) return;
  update_succeeded_ = true;
  arm_update_timer(update_exit_grace_);
}

void EngineStatus::finish_update(std::int64_t code) {
  if (!update_task_) return;  // no update under way: nothing of ours ended
  if (update_timer_) tk_.cancel(*update_timer_);
  update_timer_.reset();
  const std::shared_ptr<platform::ProcessTask> task = std::move(update_task_);
  update_task_.reset();
  updating_ = false;
  const bool restored = settle_ytdlp_update(*tools_.ytdlp, update_succeeded_);
  if (update_succeeded_)
    log_.append_app_log("Обновление завершено.");
  else if (code == 0 && restored)
    // yt-dlp replaced itself but never said it succeeded: the copy it left
    // may be anything, so the previous one went back.
    log_.append_app_log("yt-dlp не сообщил об обновлении, прежняя версия возвращена на место.");
  else if (code == 0)
    // Nothing was replaced ("yt-dlp is up to date" and the like).
    log_.append_app_log("yt-dlp не сообщил об обновлении. Его ответ указан выше.");
  else if (task->stopped())
    log_.append_app_log(
        "GitHub долго не отвечает, обновление отменено. Прежняя версия на месте. Нажмите кнопку ещё раз или "
        "укажите прокси в настройках.");
  else if (const std::string hint = explain_error(update_error_);
           !update_error_.empty() && hint != update_error_)
    // yt-dlp's reason is in the line above, in English; this says it.
    log_.append_app_log("Обновление не удалось (код " + std::to_string(code) + "). " + hint);
  else
    log_.append_app_log("Обновление не удалось (код " + std::to_string(code) + "). Причина указана выше.");
  check_engine_async();
  if (hooks_.update_ended) hooks_.update_ended(update_succeeded_);
  hooks_.resume_queue();
}

void EngineStatus::stop_for_exit() {
  if (update_timer_) tk_.cancel(*update_timer_);
  update_timer_.reset();
  if (update_task_) {
    update_task_->stop();
    update_task_->wait(EXIT_WAIT);
    settle_ytdlp_update(*tools_.ytdlp, update_succeeded_);
    update_task_.reset();
    updating_ = false;
  }
}

}  // namespace pelmora
