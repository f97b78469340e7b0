// The logs: one bounded ring per job and one for the application, and the log
// panel that shows the selected job's log, or the application's when no job
// is selected.
#include <cstdlib>

#include "gui/app.h"
#include "widgets/elided_label.h"
#include "widgets/job_card.h"

namespace pelmora {

void App::_select(const std::optional<std::string>& iid) {
  if (_log_job)
    if (Job* old = jobs.find(*_log_job); old && old->card) old->card->set_selected(false);
  _log_job = iid && jobs.find(*iid) ? iid : std::nullopt;
  if (_log_job)
    if (Job* job = jobs.find(*_log_job); job && job->card) job->card->set_selected(true);
  _render_log();
}

void App::_toggle_log() { _set_log_visible(!_log_visible); }

void App::_set_log_visible(bool visible) {
  _log_visible = visible;
  if (visible) {
    log_panel->grid();
    log_text->call("see", "end");
  } else {
    log_panel->grid_remove();
  }
}

void App::_show_job_log(Job& job) {
  _select(job.iid);
  _set_log_visible(true);
}

void App::_log_to_job(Job& job, std::string_view text) {
  job.log.push(std::string(text));
  if (_log_job == job.iid) _append_log_widget(text);
}

void App::_append_app_log(std::string_view text) {
  app_log.push(std::string(text));
  if (!_log_job && log_text) _append_log_widget(text);
}

void App::_render_log() {
  const Job* job = _log_job ? jobs.find(*_log_job) : nullptr;
  const LogRing& source = job ? job->log : app_log;
  log_title->set_text(job ? "Журнал: " + job->title() : "Журнал программы");
  std::string content;
  for (const std::string& entry : source.entries()) {
    content += entry;
    content += '\n';
  }
  log_text->configure({{"-state", "normal"}});
  log_text->call("delete", "1.0", "end");
  if (!content.empty()) log_text->call("insert", "end", content);
  log_text->configure({{"-state", "disabled"}});
  log_text->call("see", "end");
}

void App::_append_log_widget(std::string_view text) {
  const std::vector<tk::Obj> view = log_text->call("yview").to_list();
  const bool at_bottom = view.size() < 2 || view[1].to_double() >= 0.999;
  log_text->configure({{"-state", "normal"}});
  log_text->call("insert", "end", std::string(text) + "\n");
  // Every line ends with a line feed, so "end-1c" is on the line after the
  // last one.
  const long lines = std::atol(log_text->call("index", "end-1c").str().c_str()) - 1;
  if (lines > static_cast<long>(LOG_LIMIT))
    log_text->call("delete", "1.0", std::to_string(lines - static_cast<long>(LOG_LIMIT) + 1) + ".0");
  log_text->configure({{"-state", "disabled"}});
  if (at_bottom) log_text->call("see", "end");
}

}  // namespace pelmora
