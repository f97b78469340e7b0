// Start-up, closing and the fault hook.
#include <exception>
#include <typeinfo>

#include "engine/temp_dirs.h"
#include "gui/app.h"
#include "platform/utf8_path.h"
#include "widgets/dialogs.h"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

namespace pelmora {

namespace {

std::string exception_type_name(const std::type_info& type) {
#if __has_include(<cxxabi.h>)
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status == 0 && demangled) {
    std::string out(demangled);
    std::free(demangled);
    return out;
  }
  std::free(demangled);
#endif
  return type.name();
}

}  // namespace

std::string fault_report(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const tk::TclError& e) {
    return "TclError: " + e.result() + (e.error_info().empty() ? "" : "\n" + e.error_info());
  } catch (const std::exception& e) {
    return exception_type_name(typeid(e)) + ": " + e.what();
  } catch (...) {
    return "unknown fault";
  }
}

int run() {
  prepare_frozen_environment();
  prepare_gui_process();
  tk::Interp tk(APP_NAME);
  App app(tk);
  tk.main_loop();
  return 0;
}

int main_guarded() noexcept {
  try {
    return run();
  } catch (...) {
    const std::string report = fault_report(std::current_exception());
    try {
      write_crash_log(report);
    } catch (...) {
    }
    show_fatal_message("Не удалось запустить программу.\n\n" + report);
    return 1;
  }
}

void App::_on_close() {
  std::vector<Job*> running;
  for (Job& job : jobs)
    if (job.state == RUNNING) running.push_back(&job);
  if (!running.empty() &&
      !ask_yes_no(
          root, theme, APP_NAME,
          "Идёт загрузок: " + std::to_string(running.size()) +
              ". Прервать и выйти?\n\nЧтобы продолжить позже, добавьте те же ссылки с теми же настройками.",
          "Прервать и выйти", "Остаться"))
    return;
  // The dialog ran the event loop: jobs may have ended or gone meanwhile.
  running.clear();
  for (Job& job : jobs)
    if (job.state == RUNNING) running.push_back(&job);
  _stop_for_exit(running);
  _read_options_from_ui();
  _save_settings();
  // The pump ends with the window.
  tk.cancel(_poll_timer);
  root.destroy();
}

void App::_stop_for_exit(const std::vector<Job*>& running) {
  std::vector<std::shared_ptr<platform::ProcessTask>> tasks;
  for (Job* job : running)
    if (job->task) tasks.push_back(job->task);
  for (const auto& task : tasks) task->stop();
  for (const auto& task : tasks) task->wait(EXIT_WAIT);
  // The last post-processing target of each run is known only from lines
  // still waiting; nothing else of them matters any more.
  for (std::vector<Event> batch; !(batch = events->take(EVENTS_PER_TICK)).empty();)
    for (Event& event : batch)
      if (auto* line = std::get_if<LineEvent>(&event))
        if (Job* job = jobs.find(line->iid)) job->progress.feed(line->line);
  for (Job* job : running) _remove_interrupted_temp_file(*job);
  // An update cut short leaves the previous yt-dlp in place.
  if (_update_timer) tk.cancel(*_update_timer);
  _update_timer.reset();
  if (_update_task) {
    _update_task->stop();
    _update_task->wait(EXIT_WAIT);
    settle_ytdlp_update(*tools.ytdlp, _update_succeeded);
    _update_task.reset();
    _updating = false;
  }
}

void App::_on_tk_exception(const tk::Fault& fault) {
  const std::string report = fault.kind + ": " + fault.message + "\n" + fault.trace;
  write_crash_log(report, paths.crash_log);
  _append_app_log(report);
  // A fault that repeats (one per pump tick) would pile dialog on dialog.
  if (_fault_dialog_open) return;
  _fault_dialog_open = true;
  try {
    show_message(root, theme, APP_NAME,
                 "Внутренняя ошибка: " + fault.message + "\n\nПодробности в файле:\n" +
                     platform::to_utf8(paths.crash_log));
  } catch (const tk::TclError&) {
    // The window is being torn down: the report is in the files.
  }
  _fault_dialog_open = false;
}

}  // namespace pelmora
