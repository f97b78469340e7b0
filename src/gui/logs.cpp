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

// The widget shows what the ring keeps: entries cut to their bound.
void App::_log_to_job(Job& job, std::string_view text) {
  const std::string& kept = job.log.push(text);
  if (_log_job == job.iid) _append_log_widget(kept);
}

void App::_append_app_log(std::string_view text) {
  const std::string& kept = app_log.push(text);
  if (!_log_job && log_text) _append_log_widget(kept);
}

void App::_render_log() {
  const Job* job = _log_job ? jobs.find(*_log_job) : nullptr;
  const LogRing& source = job ? job->log : app_log;
  log_title->set_text(job ? "Журнал: " + job->title() : "Журнал программы");
  // One insert command with a text per entry ("insert end text tags text
  // tags..."): a full log is megabytes, and Tk takes many small texts several
  // times faster than one joined text of that size.
  std::vector<tk::Obj> insert{tk::Obj(log_text->path()), tk::Obj("insert"), tk::Obj("end")};
  insert.reserve(3 + 2 * source.size());
  const tk::Obj no_tags("");
  for (const std::string& entry : source.entries()) {
    insert.emplace_back(entry + "\n");
    insert.push_back(no_tags);
  }
  log_text->configure({{"-state", "normal"}});
  log_text->call("delete", "1.0", "end");
  if (!source.empty()) tk.call_argv(insert);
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
