#include "gui/app.h"

#include "engine/temp_dirs.h"
#include "gui/settings_dialog.h"
#include "widgets/elided_label.h"
#include "widgets/job_card.h"
#include "widgets/link_input.h"
#include "widgets/scroll_frame.h"
#include "widgets/tooltip.h"

namespace pelmora {

// The steps run in this order on purpose: nothing is seen before the window
// is complete, and every step may use what the earlier ones made. Work the
// first picture does not need comes after it: the version query starts a
// program (yt-dlp's interpreter) that would compete with the drawing for the
// processor, and the cleanup walks folders of any size.
App::App(tk::Interp& interp, AppPaths app_paths)
    : tk(interp),
      paths(std::move(app_paths)),
      root((interp.call("wm", "withdraw", "."), tk::Window(interp, "."))),
      theme(interp),
      tools(find_tools(paths.bin_dir)),
      events(std::make_shared<EventQueue>()),
      _thumbnail_slots(std::make_shared<ThumbnailSlots>(THUMBNAIL_WORKERS)) {
  OpenedSettings opened = open_settings(paths.settings);
  settings = std::move(opened.settings);
  // A file that could not be put aside must outlive this run unchanged.
  _settings_save_blocked = !opened.keep_error.empty();
  _configure_window();
  _build_ui();
  _load_options_into_ui();
  _refresh_summary();
  _report_tools();
  root.wm_protocol("WM_DELETE_WINDOW", [this] { _on_close(); });
  tk.set_fault_hook([this](const tk::Fault& fault) { _on_tk_exception(fault); });
  _arm_poll();
  _show_window();
  _check_engine_async();
  const std::optional<std::string> refused = cleanup_old_temp(settings.options.folder);
  // The window may have been closed while it was first drawn.
  if (!_window_alive()) return;
  if (refused)
    _append_app_log(
        "Старые временные папки не удалены: «" + *refused +
        "» — не папка, а ссылка на другое место (или файл), и программа ничего в ней не трогает.");
  _report_settings_file(opened);
}

App::~App() {
  try {
    tk.cancel(_poll_timer);
    if (_update_timer) tk.cancel(*_update_timer);
    tk.set_fault_hook(nullptr);
    // The application-wide binding would outlive the App in the interpreter.
    tk.call("bind", "all", "<Control-KeyPress>", "");
  } catch (...) {
    // The interpreter is on its way out: nothing is left to cancel.
  }
  // Cards and widgets go before the window they live in.
  for (Job& job : jobs) job.card.reset();
}

}  // namespace pelmora
