// The log panel: the program's own log, the selected job's log, and the
// panel's visibility.
//
// Owns: the program's log ring, which job is selected (its log is the one
// the panel shows; none selected: the program's), whether the panel is
// shown, and the panel's widgets (title, text, scroll bar).
// May touch: the jobs it is given by `find_job` (their log rings and the
// selection mark of their cards), nothing else of the queue.
// Thread: the user-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/job.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

class ElidedLabel;

namespace test {
struct AppProbe;
}

class LogPanel {
 public:
  // The job of an iid, or null when there is none.
  using FindJob = std::function<Job*(const std::string& iid)>;

  // Builds the panel, hidden, into `section`.
  LogPanel(const tk::Window& section, Theme& theme, FindJob find_job);
  ~LogPanel();
  LogPanel(const LogPanel&) = delete;
  LogPanel& operator=(const LogPanel&) = delete;

  // Selects the job (its card is marked, its log shown), or none.
  void select(const std::optional<std::string>& iid);
  const std::optional<std::string>& selected() const { return log_job_; }
  void toggle_log();
  void set_log_visible(bool visible);
  void show_job_log(Job& job);
  // A line for the job's log, shown at once when the job is selected.
  void log_to_job(Job& job, std::string_view text);
  // A line for the program's log, shown at once when no job is selected.
  void append_app_log(std::string_view text);
  // Draws the shown log anew.
  void render_log();
  // The job's title changed: the panel's title follows when it is selected.
  void retitle(const Job& job, const std::string& title);

 private:
  friend struct test::AppProbe;
  void append_log_widget(std::string_view text);

  FindJob find_job_;
  LogRing app_log_;
  std::optional<std::string> log_job_;
  bool log_visible_ = false;
  tk::Window panel_;
  std::unique_ptr<ElidedLabel> title_;
  std::optional<tk::Window> text_;
};

}  // namespace pelmora
