#include "gui/app.h"

#include <vector>

#include "engine/temp_dirs.h"
#include "gui/queue_rules.h"
#include "gui/settings_dialog.h"
#include "platform/utf8_path.h"
#include "widgets/dialogs.h"

namespace pelmora {

// The steps run in this order on purpose: nothing is seen before the window
// is complete, and every step may use what the earlier ones made. The parts
// are made in the order of their needs; each fills its own section of the
// layout, so that order is not the window's. Work the first picture does not
// need comes after it: the version query starts a program (yt-dlp's
// interpreter) that would compete with the drawing for the processor, and
// the cleanup walks folders of any size.
App::App(tk::Interp& interp, AppPaths app_paths, StartRequest start)
    : tk_(interp),
      paths_(std::move(app_paths)),
      root_((interp.call("wm", "withdraw", "."), tk::Window(interp, "."))),
      theme_(interp),
      tools_(find_tools(paths_.bin_dir, paths_.user_bin_dir)),
      events_(std::make_shared<EventQueue>()),
      opened_(pelmora::open_settings(paths_.settings)),
      settings_(std::move(opened_.settings)),
      window_(
          tk_, theme_, settings_.geometry, [this] { log_.toggle_log(); }, [this] { open_settings(); }),
      log_(window_.sections().log, theme_, [this](const std::string& iid) { return queue_.find(iid); }),
      options_(
          tk_, theme_, window_.sections().options, window_.sections().folder, settings_, paths_.settings,
          !opened_.keep_error.empty(), [this](std::string_view line) { log_.append_app_log(line); },
          [this](const std::filesystem::path& folder) { results_.open_folder(folder); },
          [this] { return window_.geometry_to_save(); }),
      results_(tk_, theme_, events_, [this](std::string_view line) { log_.append_app_log(line); }),
      engine_(tk_, theme_, window_.sections().footer, tools_, settings_, events_,
              {.release_api = paths_.release_api,
               .releases = paths_.ytdlp_releases,
               .bin_dir = paths_.bin_dir,
               .user_bin_dir = paths_.user_bin_dir},
              log_,
              {.downloads_running = [this] { return queue_.running_count() > 0; },
               .refresh_summary = [this] { queue_.refresh_summary(); },
               .resume_queue =
                   [this] {
                     queue_.schedule();
                     queue_.after_queue_change();
                   },
               .ytdlp_installed = [this](const std::string& path) { tools_.ytdlp = path; },
               .update_ended = [this](bool updated) { queue_.on_update_ended(updated); }}),
      field_(
          tk_, window_.sections().links, theme_, [this] { queue_.add_from_text(); },
          [this](std::string_view line) { log_.append_app_log(line); }),
      queue_(tk_, theme_, window_.sections().list_header, window_.sections().list_area, settings_, tools_,
             events_, field_, options_, log_, results_, engine_),
      notice_(tk_, settings_, [this](std::string_view line) { log_.append_app_log(line); }),
      copied_(tk_, window_.sections().links, theme_, settings_, queue_),
      shortcuts_(
          tk_, [this] { field_.paste_clipboard(); }, [this] { queue_.remove_selected(); }),
      inbox_(
          tk_, events_, std::move(start.server), [this](std::string_view text) { queue_.add_text(text); },
          [this](std::string_view line) { log_.append_app_log(line); }),
      drop_(
          tk_, theme_, window_.sections().list_area, field_,
          [this](std::string_view text) { queue_.add_text(text); },
          [this](std::string_view line) { log_.append_app_log(line); }),
      pump_(
          tk_, events_, [this] { return window_.alive(); }, queue_, engine_, results_, inbox_) {
  options_.load_options_into_ui();
  queue_.on_batch_end([this](const BatchOutcome& outcome) { notice_.batch_ended(outcome); });
  queue_.set_open_cookie_settings(
      [this](std::function<void()> after_save) { open_settings(std::move(after_save), true); });
  queue_.refresh_summary();
  log_.append_app_log("Запуск " + std::string(APP_NAME) + ". Настройки: " +
                      platform::to_utf8(paths_.settings) + ". Папка загрузок: " + settings_.options.folder);
  engine_.report_tools();
  if (!start.instance_note.empty()) log_.append_app_log(start.instance_note);
  root_.wm_protocol("WM_DELETE_WINDOW", [this] { on_close(); });
  tk_.set_fault_hook([this](const tk::Fault& fault) { on_tk_exception(fault); });
  pump_.start();
  if (window_.show()) field_.focus();
  if (window_.alive()) inbox_.add_texts(start.texts);
  engine_.check_engine_async();
  const std::optional<std::string> refused = cleanup_old_temp(settings_.options.folder);
  // The window may have been closed while it was first drawn.
  if (!window_.alive()) return;
  if (refused)
    log_.append_app_log(
        "Старые временные папки не удалены: «" + *refused +
        "» — не папка, а ссылка на другое место (или файл), и программа ничего в ней не трогает.");
  options_.report_settings_file(opened_);
}

App::~App() {
  try {
    tk_.set_fault_hook(nullptr);
  } catch (...) {
    // The interpreter is on its way out.
  }
}

void App::on_close() {
  // The question follows the queue while it is open, and once nothing runs
  // any more it has lost its reason: the window closes, as asked.
  if (!ask_yes_no_following(
          root_, theme_, APP_NAME,
          [this] { return closing_question(queue_.running_count(), queue_.queued_count()); },
          "Прервать и выйти", "Остаться"))
    return;
  // The dialog ran the event loop: jobs may have ended or gone meanwhile;
  // the queue stops those running now.
  queue_.stop_for_exit();
  engine_.stop_for_exit();
  options_.read_options_from_ui();
  options_.save_settings();
  // The pump ends with the window.
  pump_.stop();
  root_.destroy();
}

void App::on_tk_exception(const tk::Fault& fault) {
  const std::string report = fault.kind + ": " + fault.message + "\n" + fault.trace;
  write_crash_log(report, paths_.crash_log);
  log_.append_app_log(report);
  // A fault that repeats (one per pump tick) would pile dialog on dialog.
  if (fault_dialog_open_) return;
  fault_dialog_open_ = true;
  try {
    show_message(root_, theme_, APP_NAME,
                 "Внутренняя ошибка: " + fault.message + "\n\nПодробности в файле:\n" +
                     platform::to_utf8(paths_.crash_log));
  } catch (const tk::TclError&) {
    // The window is being torn down: the report is in the files.
  }
  fault_dialog_open_ = false;
}

void App::open_settings(std::function<void()> after_save, bool cookies_first) {
  settings_dialog_.reset();
  settings_dialog_ = std::make_unique<SettingsDialog>(
      tk_, theme_, settings_,
      [this, after_save = std::move(after_save)] {
        options_.save_settings();
        copied_.apply_setting();
        if (after_save) after_save();
        queue_.schedule();
        queue_.after_queue_change();
      },
      cookies_first);
}

}  // namespace pelmora
