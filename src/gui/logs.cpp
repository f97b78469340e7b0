// The logs: one bounded ring per job and one for the application.
#include "gui/app.h"
#include "widgets/job_card.h"

namespace pelmora {

void App::_log_to_job(Job& job, std::string_view text) { job.log.push(std::string(text)); }

void App::_append_app_log(std::string_view text) { app_log.push(std::string(text)); }

void App::_select(const std::optional<std::string>& iid) {
  if (_log_job && *_log_job != iid.value_or(""))
    if (Job* old = jobs.find(*_log_job); old && old->card) old->card->set_selected(false);
  _log_job = iid && jobs.find(*iid) ? iid : std::nullopt;
  if (_log_job)
    if (Job* job = jobs.find(*_log_job); job && job->card) job->card->set_selected(true);
}

}  // namespace pelmora
