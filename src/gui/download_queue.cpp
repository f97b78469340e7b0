// The queue's operations: they ask queue_rules.h what to do, then touch
// cards, folders and processes; the cards and the summary, drawn from the
// rules of presentation.h; the covers; the card menu.
#include "gui/download_queue.h"

#include <filesystem>
#include <set>
#include <thread>

#include "engine/links.h"
#include "engine/temp_dirs.h"
#include "engine/thumbnail.h"
#include "engine/ytdlp_args.h"
#include "gui/engine_status.h"
#include "gui/event_pump.h"
#include "gui/link_field.h"
#include "gui/log_panel.h"
#include "gui/main_window.h"
#include "gui/options_panel.h"
#include "gui/presentation.h"
#include "gui/queue_rules.h"
#include "gui/result_actions.h"
#include "gui/stopping.h"
#include "platform/error_text.h"
#include "platform/utf8_path.h"
#include "widgets/dialogs.h"
#include "widgets/job_card.h"
#include "widgets/scroll_frame.h"
#include "widgets/thumbnail.h"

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

tk::Obj pair(int before, int after) { return tk::Obj::list({before, after}); }

}  // namespace

DownloadQueue::DownloadQueue(tk::Interp& tk, Theme& theme, const tk::Window& header, const tk::Window& area,
                             Settings& settings, const Tools& tools, std::shared_ptr<EventQueue> events,
                             LinkField& field, OptionsPanel& options, LogPanel& log, ResultActions& results,
                             EngineStatus& engine)
    : tk_(tk),
      theme_(theme),
      root_(tk, "."),
      settings_(settings),
      tools_(tools),
      events_(std::move(events)),
      field_(field),
      options_(options),
      log_(log),
      results_(results),
      engine_(engine),
      thumbnail_slots_(std::make_shared<ThumbnailSlots>(THUMBNAIL_WORKERS)) {
  header.grid_columnconfigure(2, {{"-weight", 1}});
  header.create("ttk::label", "title", {{"-text", "Загрузки"}, {"-style", "Section.TLabel"}})
      .grid({{"-row", 0}, {"-column", 0}, {"-padx", pair(0, theme.px(12))}});
  summary_label_ = header.create("ttk::label", "summary", {{"-style", "Muted.TLabel"}});
  summary_label_->grid({{"-row", 0}, {"-column", 1}, {"-padx", pair(0, theme.px(14))}});
  total_bar_ = header.create(
      "ttk::progressbar", "total",
      {{"-maximum", 100}, {"-style", "Total.Horizontal.TProgressbar"}, {"-orient", "horizontal"}});
  total_bar_->grid({{"-row", 0}, {"-column", 2}, {"-sticky", "ew"}, {"-padx", pair(0, theme.px(14))}});
  clear_button_ =
      header.create("ttk::button", "clear", {{"-text", "Очистить готовые"}, {"-style", "TButton"}},
                    [this] { clear_finished(); });
  clear_button_->grid({{"-row", 0}, {"-column", 3}, {"-sticky", "e"}});

  area.grid_rowconfigure(0, {{"-weight", 1}});
  area.grid_columnconfigure(0, {{"-weight", 1}});
  list_ = std::make_unique<ScrollFrame>(area, "list", theme);
  list_->frame.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  list_->canvas.bind("<Button-1>", [this] { log_.select(std::nullopt); });

  empty_view_ = area.create("ttk::frame", "empty");
  empty_view_->grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  empty_view_->grid_columnconfigure(0, {{"-weight", 1}});
  empty_view_->grid_rowconfigure(0, {{"-weight", 1}});
  empty_view_->grid_rowconfigure(4, {{"-weight", 2}});
  empty_view_->create("ttk::label", "icon", {{"-text", ICON_DOWNLOAD}, {"-style", "EmptyIcon.TLabel"}})
      .grid({{"-row", 1}, {"-column", 0}, {"-pady", pair(0, theme.px(10))}});
  empty_view_
      ->create("ttk::label", "title",
               {{"-text", "Здесь появятся ваши загрузки"}, {"-style", "Section.TLabel"}})
      .grid({{"-row", 2}, {"-column", 0}});
  empty_view_
      ->create("ttk::label", "sites",
               {{"-text", "YouTube, VK, Rutube, Twitch и сотни других сайтов"}, {"-style", "Muted.TLabel"}})
      .grid({{"-row", 3}, {"-column", 0}, {"-pady", pair(theme.px(4), 0)}});

  // The wheel scrolls the list wherever the pointer is over it.
  tk_.bind_wheel("all", [this](int delta, std::string_view widget) {
    if (list_) list_->on_wheel(delta, widget);
  });
}

DownloadQueue::~DownloadQueue() {
  // Cards and widgets go before the list they live in.
  for (Job& job : jobs_) job.card.reset();
}

std::size_t DownloadQueue::running_count() const {
  std::size_t running = 0;
  for (const Job& job : jobs_)
    if (job.state == RUNNING) ++running;
  return running;
}

void DownloadQueue::add_from_text() {
  const std::string text = field_.text();
  const std::vector<std::string> urls = extract_urls(text);
  if (urls.empty()) {
    field_.show_notice(no_links_notice(text));
    // The button took the focus when it was clicked; the next thing to do is
    // to paste a link.
    field_.focus();
    return;
  }
  options_.read_options_from_ui();
  options_.save_settings();
  const Options options = settings_.options;
  if (!preflight(options)) return;
  std::size_t skipped = 0;
  for (const std::string& url : urls)
    if (!add_job(url, options)) ++skipped;
  field_.clear();
  schedule();
  after_queue_change();
  list_->scroll_to_end();
  // The field reports its clearing through Tk's event queue, after this
  // handler, and that report hides the notice; so the notice comes after it,
  // by a timer: Tk fires timers only once the events queued before them are
  // handled. (An idle callback would not do: "update idletasks", which the
  // list runs above, fires it at once.)
  if (skipped > 0)
    tk_.after(std::chrono::milliseconds(0),
              [this, notice = skipped_notice(skipped)] { field_.show_notice(notice); });
}

bool DownloadQueue::preflight(const Options& options) {
  if (!tools_.ytdlp) {
    show_message(root_, theme_, APP_NAME,
                 "Не найден yt-dlp.\n\nПоложите " + std::string(kYtdlpFile) +
                     " в папку bin рядом с программой или установите его командой:\n" +
                     std::string(kYtdlpInstall));
    return false;
  }
  if (options.is_audio() && !tools_.ffmpeg) {
    show_message(root_, theme_, APP_NAME,
                 "Для извлечения звука нужен ffmpeg.\n\nПоложите " + std::string(kFfmpegFiles) +
                     " в папку bin или установите его командой:\n" + std::string(FFMPEG_INSTALL));
    return false;
  }
  std::error_code ec;
  const std::filesystem::path folder = platform::from_utf8(options.folder);
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    // The window says it in the user's words; the log keeps the system's.
    log_.append_app_log("Не удалось создать папку загрузок «" + options.folder + "»: " + ec.message());
    show_message(
        root_, theme_, APP_NAME,
        "Не удалось создать папку загрузок:\n" + platform::error_words(ec) + "\n\n" + options.folder);
    return false;
  }
  return true;
}

bool DownloadQueue::add_job(const std::string& url, const Options& options) {
  if (is_duplicate(jobs_, url, options)) return false;
  Job& job = jobs_.add(std::make_unique<Job>(job_iid(next_id_++), url, options));
  const std::string iid = job.iid;
  // The card's actions name the job by iid: a card may outlive nothing, but
  // its callbacks must never reach a job that is gone.
  auto with_job = [this, iid](std::function<void(Job&)> action) {
    return [this, iid, action = std::move(action)] {
      if (Job* j = jobs_.find(iid)) action(*j);
    };
  };
  job.card = std::make_unique<JobCard>(
      list_->inner, iid, theme_, options.is_audio() ? ICON_MUSIC : ICON_VIDEO,
      with_job([this](Job& j) { on_primary(j); }), with_job([this](Job& j) { results_.reveal_result(j); }),
      with_job([this](Job& j) { log_.show_job_log(j); }), with_job([this](Job& j) { remove_job(j); }),
      [this, iid] { log_.select(iid); }, with_job([this](Job& j) { results_.on_card_open(j); }),
      [this, iid](const tk::Event& e) {
        if (Job* j = jobs_.find(iid)) on_card_menu(e, *j);
      });
  job.card->frame.pack({{"-fill", "x"}, {"-pady", tk::Obj::list({0, theme_.px(8)})}});
  log_.append_app_log("Загрузка " + iid + " добавлена: " + url);
  refresh_row(job);
  empty_view_->grid_remove();
  return true;
}

void DownloadQueue::schedule() {
  for (Job* job : jobs_to_start(jobs_, settings_.parallel, engine_.updating())) start_job(*job);
}

void DownloadQueue::start_job(Job& job) {
  for (const std::string& line : begin_run(job)) log_.log_to_job(job, line);
  std::vector<std::string> command{*tools_.ytdlp};
  for (std::string& arg : build_args(job.url, job.options, tools_, *job.temp_dir, job.progress.token()))
    command.push_back(std::move(arg));
  // The callbacks run on the task's reader thread: they hold the queue, not
  // the queue's own part, and name the job by iid.
  std::shared_ptr<EventQueue> queue = events_;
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
  log_.append_app_log("Загрузка " + job.iid + " началась.");
  refresh_row(job);
}

void DownloadQueue::finish_job(Job& job, std::int64_t code) {
  const bool stop_requested = job.stop_requested();
  job.task.reset();
  remove_interrupted_temp_file(job);
  if (job.removing) {
    delete_job(job);
    return;
  }
  const RunOutcome outcome = finish_run(job, stop_requested, code, tools_.ffmpeg.has_value());
  if (outcome.log_line) log_.log_to_job(job, *outcome.log_line);
  log_.append_app_log(finish_log_line(job));
  if (outcome.remove_temp_dir && job.temp_dir) remove_temp_dir(*job.temp_dir);
  refresh_row(job);
}

void DownloadQueue::remove_interrupted_temp_file(const Job& job) {
  const std::optional<std::string>& target = job.progress.post_target;
  if (!target || target->empty()) return;
  // The working copy lies beside its target, in the same folder.
  if (may_touch(job, *target, "Файл вне папки загрузок не удалён",
                [this](std::string_view line) { log_.append_app_log(line); }))
    pelmora::remove_interrupted_temp_file(target);
}

void DownloadQueue::delete_job(Job& job) {
  std::unique_ptr<Job> gone = jobs_.remove(job.iid);
  if (!gone) return;
  if (gone->temp_dir && removes_temp_dir(jobs_, *gone)) remove_temp_dir(*gone->temp_dir);
  gone->card.reset();
  if (log_.selected() == gone->iid) log_.select(std::nullopt);
  if (jobs_.empty()) empty_view_->grid();
}

void DownloadQueue::on_primary(Job& job) {
  switch (primary_command(job)) {
    case PrimaryCommand::stop:
      stop_job(job);
      break;
    case PrimaryCommand::open_result:
      results_.open_result(job);
      break;
    case PrimaryCommand::restart:
      restart_job(job);
      break;
  }
}

void DownloadQueue::restart_job(Job& job) {
  if (requeue(job)) refresh_row(job);
  schedule();
  after_queue_change();
}

void DownloadQueue::stop_job(Job& job) {
  if (job.state == RUNNING && job.task) {
    stop_task(job);
  } else if (job.state == QUEUED) {
    job.state = STOPPED;
    refresh_row(job);
  }
  after_queue_change();
}

void DownloadQueue::stop_task(Job& job) {
  if (!job.task) return;
  stop_in_background(job.task);
  // The card says "Остановка…" once the flag is visible; stop() sets it
  // first thing, and the next tick renders the card.
}

void DownloadQueue::remove_job(Job& job) {
  if (job.state == RUNNING && job.task) {
    job.removing = true;
    stop_task(job);
    refresh_row(job);
  } else {
    delete_job(job);
  }
  schedule();
  after_queue_change();
}

void DownloadQueue::clear_finished() {
  std::vector<std::string> done;
  for (const Job& job : jobs_)
    if (job.state == DONE) done.push_back(job.iid);
  for (const std::string& iid : done)
    if (Job* job = jobs_.find(iid)) delete_job(*job);
  after_queue_change();
}

void DownloadQueue::after_queue_change() { refresh_summary(); }

void DownloadQueue::remove_selected() {
  if (!log_.selected()) return;
  if (Job* job = jobs_.find(*log_.selected())) remove_job(*job);
}

void DownloadQueue::refresh_row(Job& job) {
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
  log_.retitle(job, v.title);
}

void DownloadQueue::refresh_summary() {
  const QueueSummary s = queue_summary(jobs_, tools_.ytdlp.has_value(), engine_.updating());
  summary_label_->configure({{"-text", s.line}});
  if (s.percent) {
    total_bar_->configure({{"-value", *s.percent}});
    total_bar_->grid();
  } else {
    total_bar_->grid_remove();
  }
  root_.wm_title(s.window_title);
  enable(*clear_button_, s.clear_enabled);
  engine_.enable_update(s.update_enabled);
}

bool DownloadQueue::on_line(const LineEvent& line) {
  Job* job = jobs_.find(line.iid);
  if (!job) return false;
  if (std::optional<std::string> text = job->progress.feed(line.line)) log_.log_to_job(*job, *text);
  if (job->progress.thumbnail && !job->progress.thumbnail->empty() &&
      job->progress.thumbnail != job->thumb_url)
    fetch_thumbnail_async(*job);
  return true;
}

bool DownloadQueue::on_exit(const ExitEvent& exit) {
  Job* job = jobs_.find(exit.iid);
  if (job) finish_job(*job, exit.code);
  schedule();
  after_queue_change();
  return job != nullptr;
}

void DownloadQueue::redraw(const std::string& iid) {
  Job* job = jobs_.find(iid);
  if (!job) return;
  // Back-pressure: the reader of a job whose lines pile up waits for room.
  if (job->task) job->task->queued(events_->lines_waiting(iid));
  refresh_row(*job);
}

void DownloadQueue::fetch_thumbnail_async(Job& job) {
  const std::string url = *job.progress.thumbnail;
  job.thumb_url = url;
  if (!tools_.ffmpeg || !job.card) return;
  // Copies for the worker: it never sees the job, the card or the queue.
  const std::string ffmpeg = *tools_.ffmpeg;
  const std::string proxy = job.options.proxy;
  const std::string iid = job.iid;
  const auto [width, height] = job.card->thumbnail.size;
  std::thread([queue = events_, slots = thumbnail_slots_, url, ffmpeg, proxy, iid, width = width,
               height = height] {
    slots->acquire();
    std::optional<std::string> png;
    try {
      png = fetch_thumbnail(url, ffmpeg, width, height, proxy);
    } catch (...) {
      // A cover is optional: a failed fetch leaves the placeholder.
    }
    slots->release();
    if (png) queue->post(ThumbnailEvent{iid, url, std::move(*png)});
  }).detach();
}

void DownloadQueue::on_thumbnail(const ThumbnailEvent& thumb) {
  Job* job = jobs_.find(thumb.iid);
  if (!job || !job->card || job->thumb_url != thumb.url) return;
  try {
    job->card->thumbnail.show(
        std::span(reinterpret_cast<const std::uint8_t*>(thumb.png.data()), thumb.png.size()));
  } catch (const tk::TclError&) {
    // A picture Tk cannot show: the card keeps what it showed.
  }
}

void DownloadQueue::on_card_menu(const tk::Event& event, Job& job) {
  log_.select(job.iid);
  const std::string iid = job.iid;
  // The entries act on the job as it is when chosen, if it is still there.
  auto with_job = [this, iid](std::function<void(Job&)> action) {
    return [this, iid, action = std::move(action)] {
      if (Job* j = jobs_.find(iid)) action(*j);
    };
  };
  tk::Window(tk_, ".card_menu").destroy();
  card_menu_ = root_.create("menu", "card_menu",
                            {{"-tearoff", 0},
                             {"-background", SURFACE_2},
                             {"-foreground", TEXT},
                             {"-borderwidth", 0},
                             {"-activebackground", SURFACE_3},
                             {"-activeforeground", TEXT},
                             {"-disabledforeground", TEXT_3}});
  auto add = [this](std::string_view label, std::function<void()> action) {
    card_menu_->call("add", "command", "-label", label, "-command", card_menu_->command(std::move(action)));
  };
  if (job.state == DONE) add("Открыть файл", with_job([this](Job& j) { results_.open_result(j); }));
  add("Показать в папке", with_job([this](Job& j) { results_.reveal_result(j); }));
  add("Журнал загрузки", with_job([this](Job& j) { log_.show_job_log(j); }));
  add("Копировать ссылку", with_job([this](Job& j) { results_.copy_url(j); }));
  card_menu_->call("add", "separator");
  if (job.state == RUNNING || job.state == QUEUED)
    add("Остановить", with_job([this](Job& j) { stop_job(j); }));
  else
    add("Продолжить / скачать заново", with_job([this](Job& j) { restart_job(j); }));
  add("Убрать из списка", with_job([this](Job& j) { remove_job(j); }));
  tk_.call("tk_popup", card_menu_->path(), event.root_x, event.root_y);
}

void DownloadQueue::stop_for_exit() {
  std::vector<Job*> running;
  for (Job& job : jobs_)
    if (job.state == RUNNING) running.push_back(&job);
  std::vector<std::shared_ptr<platform::ProcessTask>> tasks;
  for (Job* job : running)
    if (job->task) tasks.push_back(job->task);
  for (const auto& task : tasks) task->stop();
  for (const auto& task : tasks) task->wait(EXIT_WAIT);
  // The last post-processing target of each run is known only from lines
  // still waiting; nothing else of them matters any more.
  for (std::vector<Event> batch; !(batch = events_->take(EventPump::EVENTS_PER_TICK)).empty();)
    for (Event& event : batch)
      if (auto* line = std::get_if<LineEvent>(&event))
        if (Job* job = jobs_.find(line->iid)) job->progress.feed(line->line);
  for (Job* job : running) remove_interrupted_temp_file(*job);
}

}  // namespace pelmora
