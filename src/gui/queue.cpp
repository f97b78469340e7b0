// The queue's operations: they ask queue_rules.h what to do, then touch
// cards, folders and processes.
#include <filesystem>
#include <thread>

#include "engine/links.h"
#include "engine/temp_dirs.h"
#include "engine/ytdlp_args.h"
#include "gui/app.h"
#include "gui/queue_rules.h"
#include "platform/utf8_path.h"
#include "widgets/dialogs.h"
#include "widgets/job_card.h"
#include "widgets/link_input.h"
#include "widgets/scroll_frame.h"

namespace pelmora {

namespace {

// The Debian commands that install yt-dlp, where Windows names winget (for
// ffmpeg: FFMPEG_INSTALL).
#ifdef _WIN32
constexpr std::string_view kYtdlpInstall = "winget install yt-dlp.yt-dlp";
constexpr std::string_view kYtdlpFile = "yt-dlp.exe";
constexpr std::string_view kFfmpegFiles = "ffmpeg.exe и ffprobe.exe";
#else
// Debian 12's own yt-dlp is too old for the options the program passes.
constexpr std::string_view kYtdlpInstall = "pipx install yt-dlp";
constexpr std::string_view kYtdlpFile = "yt-dlp";
constexpr std::string_view kFfmpegFiles = "ffmpeg и ffprobe";
#endif

}  // namespace

void App::_add_from_text() {
  const std::string text = url_input->get();
  const std::vector<std::string> urls = extract_urls(text);
  if (urls.empty()) {
    _show_notice(no_links_notice(text));
    return;
  }
  _read_options_from_ui();
  _save_settings();
  const Options options = settings.options;
  if (!_preflight(options)) return;
  std::size_t skipped = 0;
  for (const std::string& url : urls)
    if (!_add_job(url, options)) ++skipped;
  url_input->clear();
  _schedule();
  _after_queue_change();
  list->scroll_to_end();
  // The field reports its clearing through Tk's event queue, after this
  // handler, and that report hides the notice; so the notice comes after it,
  // by a timer: Tk fires timers only once the events queued before them are
  // handled. (An idle callback would not do: "update idletasks", which the
  // list runs above, fires it at once.)
  if (skipped > 0)
    tk.after(std::chrono::milliseconds(0),
             [this, notice = skipped_notice(skipped)] { _show_notice(notice); });
}

bool App::_preflight(const Options& options) {
  if (!tools.ytdlp) {
    show_message(root, theme, APP_NAME,
                 "Не найден yt-dlp.\n\nПоложите " + std::string(kYtdlpFile) +
                     " в папку bin рядом с программой или установите его командой:\n" +
                     std::string(kYtdlpInstall));
    return false;
  }
  if (options.is_audio() && !tools.ffmpeg) {
    show_message(root, theme, APP_NAME,
                 "Для извлечения звука нужен ffmpeg.\n\nПоложите " + std::string(kFfmpegFiles) +
                     " в папку bin или установите его командой:\n" + std::string(FFMPEG_INSTALL));
    return false;
  }
  std::error_code ec;
  const std::filesystem::path folder = platform::from_utf8(options.folder);
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    show_message(root, theme, APP_NAME, "Не удалось создать папку загрузок:\n" + ec.message());
    return false;
  }
  return true;
}

bool App::_add_job(const std::string& url, const Options& options) {
  if (is_duplicate(jobs, url, options)) return false;
  Job& job = jobs.add(std::make_unique<Job>(job_iid(_next_id++), url, options));
  const std::string iid = job.iid;
  // The card's actions name the job by iid: a card may outlive nothing, but
  // its callbacks must never reach a job that is gone.
  auto with_job = [this, iid](auto action) {
    return [this, iid, action] {
      if (Job* j = jobs.find(iid)) (this->*action)(*j);
    };
  };
  job.card = std::make_unique<JobCard>(
      list->inner, iid, theme, options.is_audio() ? ICON_MUSIC : ICON_VIDEO, with_job(&App::_on_primary),
      with_job(&App::_reveal_result), with_job(&App::_show_job_log), with_job(&App::_remove_job),
      [this, iid] { _select(iid); }, with_job(&App::_on_card_open),
      [this, iid](const tk::Event& e) {
        if (Job* j = jobs.find(iid)) _on_card_menu(e, *j);
      });
  job.card->frame.pack({{"-fill", "x"}, {"-pady", tk::Obj::list({0, theme.px(8)})}});
  _refresh_row(job);
  empty_view->grid_remove();
  return true;
}

void App::_schedule() {
  for (Job* job : jobs_to_start(jobs, settings.parallel, _updating)) _start_job(*job);
}

void App::_start_job(Job& job) {
  for (const std::string& line : begin_run(job)) _log_to_job(job, line);
  std::vector<std::string> command{*tools.ytdlp};
  for (std::string& arg : build_args(job.url, job.options, tools, *job.temp_dir, job.progress.token()))
    command.push_back(std::move(arg));
  // The callbacks run on the task's reader thread: they hold the queue, not
  // the App, and name the job by iid.
  std::shared_ptr<EventQueue> queue = events;
  const std::string iid = job.iid;
  job.task = platform::ProcessTask::create(
      std::move(command),
      [queue, iid](const std::string& line) {
        queue->post(LineEvent{iid, line});
      },
      [queue, iid](std::int64_t code) {
        queue->post(ExitEvent{iid, code});
      });
  // The reader waits while too many of the job's lines wait in the queue:
  // the pump reports after every tick how many are left.
  job.task->limit_queue();
  job.task->start();
  _refresh_row(job);
}

void App::_finish_job(Job& job, std::int64_t code) {
  const bool stop_requested = job.stop_requested();
  job.task.reset();
  _remove_interrupted_temp_file(job);
  if (job.removing) {
    _delete_job(job);
    return;
  }
  const RunOutcome outcome = finish_run(job, stop_requested, code, tools.ffmpeg.has_value());
  if (outcome.log_line) _log_to_job(job, *outcome.log_line);
  if (outcome.remove_temp_dir && job.temp_dir) remove_temp_dir(*job.temp_dir);
  _refresh_row(job);
}

void App::_remove_interrupted_temp_file(const Job& job) {
  const std::optional<std::string>& target = job.progress.post_target;
  if (!target || target->empty()) return;
  // The working copy lies beside its target, in the same folder.
  if (_may_touch(job, *target, "Файл вне папки загрузок не удалён")) remove_interrupted_temp_file(target);
}

void App::_delete_job(Job& job) {
  std::unique_ptr<Job> gone = jobs.remove(job.iid);
  if (!gone) return;
  if (gone->temp_dir && removes_temp_dir(jobs, *gone)) remove_temp_dir(*gone->temp_dir);
  gone->card.reset();
  if (_log_job == gone->iid) _select(std::nullopt);
  if (jobs.empty()) empty_view->grid();
}

void App::_on_primary(Job& job) {
  switch (primary_command(job)) {
    case PrimaryCommand::stop:
      _stop_job(job);
      break;
    case PrimaryCommand::open_result:
      _open_result(job);
      break;
    case PrimaryCommand::restart:
      _restart_job(job);
      break;
  }
}

void App::_restart_job(Job& job) {
  if (requeue(job)) _refresh_row(job);
  _schedule();
  _after_queue_change();
}

void App::_stop_job(Job& job) {
  if (job.state == RUNNING && job.task) {
    _stop_task(job);
  } else if (job.state == QUEUED) {
    job.state = STOPPED;
    _refresh_row(job);
  }
  _after_queue_change();
}

void App::_stop_in_background(std::shared_ptr<platform::ProcessTask> task) {
  std::thread([task = std::move(task)] { task->stop(); }).detach();
}

void App::_stop_task(Job& job) {
  if (!job.task) return;
  _stop_in_background(job.task);
  // The card says "Остановка…" once the flag is visible; stop() sets it
  // first thing, and the next tick renders the card.
}

void App::_remove_job(Job& job) {
  if (job.state == RUNNING && job.task) {
    job.removing = true;
    _stop_task(job);
    _refresh_row(job);
  } else {
    _delete_job(job);
  }
  _schedule();
  _after_queue_change();
}

void App::_clear_finished() {
  std::vector<std::string> done;
  for (const Job& job : jobs)
    if (job.state == DONE) done.push_back(job.iid);
  for (const std::string& iid : done)
    if (Job* job = jobs.find(iid)) _delete_job(*job);
  _after_queue_change();
}

void App::_after_queue_change() { _refresh_summary(); }

}  // namespace pelmora
