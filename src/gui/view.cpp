// Cards and the queue summary, drawn from the rules of presentation.h.
#include "gui/app.h"
#include "gui/presentation.h"
#include "widgets/elided_label.h"
#include "widgets/job_card.h"

namespace pelmora {

// Does nothing for a job without a card. Otherwise card_values works out the texts and states and
// the card only shows them. The log's heading is renewed too when _log_job names this job, so that
// both bear the same title.
void App::_refresh_row(Job& job) {
  if (!job.card) return;
  const CardValues v = card_values(job);
  job.card->render({.title = v.title,
                    .meta = v.meta,
                    .status = v.status,
                    .status_color = v.status_color,
                    .rate = v.rate,
                    .percent = v.percent,
                    .bar_style = v.bar_style,
                    .busy = v.busy,
                    .primary_icon = v.primary_icon,
                    .primary_tip = v.primary_tip});
  if (_log_job == job.iid && log_title) log_title->set_text("Журнал: " + v.title);
}

void App::_refresh_summary() {
  const QueueSummary s = queue_summary(jobs, tools.ytdlp.has_value(), _updating);
  summary_label->configure({{"-text", s.line}});
  // Without a percentage the bar is hidden. Tk's grid remove keeps the grid options, so the plain
  // grid() call later puts the bar back in its old place.
  if (s.percent) {
    total_bar->configure({{"-value", *s.percent}});
    total_bar->grid();
  } else {
    total_bar->grid_remove();
  }
  root.wm_title(s.window_title);
  _enable(*clear_button, s.clear_enabled);
  _enable(*update_button, s.update_enabled);
}

}  // namespace pelmora
