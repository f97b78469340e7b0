// The logs: one bounded ring per job and one for the application, and the log
// panel that shows the selected job's log, or the application's when no job
// is selected.
#include "gui/log_panel.h"

#include <cstdlib>
#include <vector>

#include "widgets/elided_label.h"
#include "widgets/job_card.h"

namespace pelmora {

namespace {

tk::Obj pair(int before, int after) { return tk::Obj::list({before, after}); }

}  // namespace

LogPanel::LogPanel(const tk::Window& section, Theme& theme, FindJob find_job)
    : find_job_(std::move(find_job)), panel_(section) {
  panel_.grid_columnconfigure(0, {{"-weight", 1}});
  panel_.grid_rowconfigure(1, {{"-weight", 1}});
  title_ = std::make_unique<ElidedLabel>(panel_, "title", theme.font_small, "",
                                         tk::Options{{"-style", "PanelDim.TLabel"}});
  title_->window().grid(
      {{"-row", 0}, {"-column", 0}, {"-columnspan", 2}, {"-sticky", "ew"}, {"-pady", pair(0, theme.px(6))}});
  text_ = panel_.create("text", "text",
                        {{"-height", 8},
                         {"-wrap", "word"},
                         {"-state", "disabled"},
                         {"-font", theme.font_mono},
                         {"-background", SURFACE},
                         {"-foreground", TEXT_2},
                         {"-insertbackground", TEXT},
                         {"-selectbackground", ACCENT},
                         {"-selectforeground", ON_ACCENT},
                         {"-relief", "flat"},
                         {"-borderwidth", 0},
                         {"-highlightthickness", 0}});
  text_->grid({{"-row", 1}, {"-column", 0}, {"-sticky", "nsew"}});
  tk::Window bar = panel_.create("ttk::scrollbar", "bar",
                                 {{"-orient", "vertical"}, {"-style", "Log.Vertical.TScrollbar"}});
  bar.grid({{"-row", 1}, {"-column", 1}, {"-sticky", "ns"}});
  bar.configure({{"-command", tk::Obj::list({text_->path(), "yview"})}});
  text_->configure({{"-yscrollcommand", tk::Obj::list({bar.path(), "set"})}});
  panel_.grid_remove();
  render_log();
}

LogPanel::~LogPanel() = default;

void LogPanel::select(const std::optional<std::string>& iid) {
  if (log_job_)
    if (Job* old = find_job_(*log_job_); old && old->card) old->card->set_selected(false);
  log_job_ = iid && find_job_(*iid) ? iid : std::nullopt;
  if (log_job_)
    if (Job* job = find_job_(*log_job_); job && job->card) job->card->set_selected(true);
  render_log();
}

void LogPanel::toggle_log() { set_log_visible(!log_visible_); }

void LogPanel::set_log_visible(bool visible) {
  log_visible_ = visible;
  if (visible) {
    panel_.grid();
    text_->call("see", "end");
  } else {
    panel_.grid_remove();
  }
}

void LogPanel::show_job_log(Job& job) {
  select(job.iid);
  set_log_visible(true);
}

// The widget shows what the ring keeps: entries cut to their bound.
void LogPanel::log_to_job(Job& job, std::string_view text) {
  const std::string& kept = job.log.push(text);
  if (log_job_ == job.iid) append_log_widget(kept);
}

void LogPanel::append_app_log(std::string_view text) {
  const std::string& kept = app_log_.push(text);
  if (!log_job_) append_log_widget(kept);
}

void LogPanel::retitle(const Job& job, const std::string& title) {
  if (log_job_ == job.iid) title_->set_text("Журнал: " + title);
}

void LogPanel::render_log() {
  const Job* job = log_job_ ? find_job_(*log_job_) : nullptr;
  const LogRing& source = job ? job->log : app_log_;
  title_->set_text(job ? "Журнал: " + job->title() : "Журнал программы");
  // One insert command with a text per entry ("insert end text tags text
  // tags..."): a full log is megabytes, and Tk takes many small texts several
  // times faster than one joined text of that size.
  std::vector<tk::Obj> insert{tk::Obj(text_->path()), tk::Obj("insert"), tk::Obj("end")};
  insert.reserve(3 + 2 * source.size());
  const tk::Obj no_tags("");
  for (const std::string& entry : source.entries()) {
    insert.emplace_back(entry + "\n");
    insert.push_back(no_tags);
  }
  text_->configure({{"-state", "normal"}});
  text_->call("delete", "1.0", "end");
  if (!source.empty()) text_->interp().call_argv(insert);
  text_->configure({{"-state", "disabled"}});
  text_->call("see", "end");
}

void LogPanel::append_log_widget(std::string_view text) {
  const std::vector<tk::Obj> view = text_->call("yview").to_list();
  const bool at_bottom = view.size() < 2 || view[1].to_double() >= 0.999;
  text_->configure({{"-state", "normal"}});
  text_->call("insert", "end", std::string(text) + "\n");
  // Every line ends with a line feed, so "end-1c" is on the line after the
  // last one.
  const long lines = std::atol(text_->call("index", "end-1c").str().c_str()) - 1;
  if (lines > static_cast<long>(LOG_LIMIT))
    text_->call("delete", "1.0", std::to_string(lines - static_cast<long>(LOG_LIMIT) + 1) + ".0");
  text_->configure({{"-state", "disabled"}});
  if (at_bottom) text_->call("see", "end");
}

}  // namespace pelmora
