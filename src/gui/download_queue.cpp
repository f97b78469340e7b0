// The queue's operations: they ask queue_rules.h what to do, then touch
// cards, folders and processes; the cards and the summary, drawn from the
// rules of presentation.h; the covers; the card menu.
#include "gui/download_queue.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <thread>

#include "engine/format.h"
#include "engine/http.h"
#include "engine/links.h"
#include "engine/placement.h"
#include "engine/temp_dirs.h"
#include "engine/thumbnail.h"
#include "engine/ytdlp_args.h"
#include "gui/attention_rules.h"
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
#include "platform/browser_profiles.h"
#include "platform/error_text.h"
#include "platform/utf8_path.h"
#include "widgets/card_list.h"
#include "widgets/dialogs.h"
#include "widgets/job_card.h"
#include "widgets/thumbnail.h"

namespace pelmora {

namespace {

// How to get the tools by hand. On Windows they may go into the portable
// folder's bin, or come from winget; an installed Linux program's folder is
// the system's (/usr/bin), so there it is Debian's commands, and for yt-dlp
// pipx, which Debian 12 does not have by default (its own yt-dlp is too old
// for the options the program passes).
#ifdef _WIN32
constexpr std::string_view kYtdlpByHand =
    "положите yt-dlp.exe в папку bin рядом с программой или установите его командой:\nwinget install "
    "yt-dlp.yt-dlp";
constexpr std::string_view kFfmpegByHand =
    "Положите ffmpeg.exe и ffprobe.exe в папку bin рядом с программой или установите его командой:\n";
#else
constexpr std::string_view kYtdlpByHand =
    "установите его командами:\nsudo apt install pipx\npipx install yt-dlp\npipx ensurepath";
constexpr std::string_view kFfmpegByHand = "Установите его командой:\n";
#endif

namespace fs = std::filesystem;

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
  // The cards' actions name the job the card shows when it is used: a card
  // shows other jobs over time, and never reaches one that is gone.
  auto on_job = [this](std::function<void(Job&)> action) {
    return [this, action = std::move(action)](JobCard& card) {
      if (Job* job = job_on(card)) action(*job);
    };
  };
  list_ =
      std::make_unique<CardList>(area, "list", theme,
                                 CardList::Actions{
                                     .bind = [this](JobCard& card, std::size_t row) { bind_card(card, row); },
                                     .release = [this](JobCard& card) { release_card(card); },
                                     .primary = on_job([this](Job& j) { on_primary(j); }),
                                     .folder = on_job([this](Job& j) { results_.reveal_result(j); }),
                                     .log = on_job([this](Job& j) { log_.show_job_log(j); }),
                                     .remove = on_job([this](Job& j) { ask_remove_job(j); }),
                                     .select = on_job([this](Job& j) { log_.select(j.iid); }),
                                     .open = on_job([this](Job& j) { results_.on_card_open(j); }),
                                     .menu =
                                         [this](JobCard& card, const tk::Event& e) {
                                           if (Job* job = job_on(card)) on_card_menu(e, *job);
                                         },
                                     .fix =
                                         [this](JobCard& card, int index) {
                                           if (Job* job = job_on(card)) on_fix(*job, index);
                                         },
                                 });
  list_->frame.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  list_->canvas.bind(
      "<Button-1>", [this] { log_.select(std::nullopt); }, true);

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
  // The event loop outlives the queue: its timers go first.
  try {
    if (watchdog_timer_) tk_.cancel(*watchdog_timer_);
    if (network_timer_) tk_.cancel(*network_timer_);
  } catch (...) {
    // The interpreter is on its way out, with its timers.
  }
  // The cards go with the list, before the jobs that point at them.
  for (Job& job : jobs_) job.card = nullptr;
  list_.reset();
}

std::size_t DownloadQueue::running_count() const {
  std::size_t running = 0;
  for (const Job& job : jobs_)
    if (job.state == RUNNING) ++running;
  return running;
}

void DownloadQueue::add_from_text() { add_links_of(field_.text(), /*clear_field=*/true); }

void DownloadQueue::add_text(std::string_view text) { add_links_of(text, /*clear_field=*/false); }

void DownloadQueue::add_links_of(std::string_view text, bool clear_field) {
  const std::vector<std::string> urls = extract_urls(text);
  if (urls.empty()) {
    field_.show_notice(no_links_notice(text));
    // The button took the focus when it was clicked; the next thing to do is
    // to paste a link.
    field_.focus();
    return;
  }
  if (clear_field)
    add_links(urls, [this] { field_.clear(); });
  else
    add_links(urls);
}

bool DownloadQueue::add_links(const std::vector<std::string>& urls, const std::function<void()>& added) {
  options_.read_options_from_ui();
  options_.save_settings();
  const Options options = settings_.options;
  if (!preflight(options)) return false;
  std::size_t skipped = 0;
  for (const std::string& url : urls)
    if (!add_job(url, options)) ++skipped;
  if (added) added();
  schedule();
  after_queue_change();
  list_->scroll_to_end();
  // The field reports its clearing through Tk's event queue, after this
  // handler, and that report hides the notice; so the notice comes after it,
  // by a timer: Tk fires timers only once the events queued before them are
  // handled. (An idle callback would not do: "update idletasks", which the
  // list runs above, fires it at once.)
  if (skipped > 0)
    later_.after(std::chrono::milliseconds(0),
                 [this, notice = skipped_notice(skipped)] { field_.show_notice(notice); });
  return true;
}

bool DownloadQueue::preflight(const Options& options) {
  if (!tools_.ytdlp) {
    // Offered only while no installation runs; one that runs shows its
    // progress in the footer.
    if (engine_.installing()) {
      show_message(root_, theme_, APP_NAME, "yt-dlp ещё устанавливается: его ход виден внизу окна.");
    } else if (ask_yes_no(
                   root_, theme_, APP_NAME,
                   "Не найден yt-dlp.\n\nPelmora может установить его сама: скачает последний выпуск с "
                   "GitHub, проверит его контрольную сумму и положит в папку\n" +
                       platform::to_utf8(engine_.install_dir()) + "\n\nИли " + std::string(kYtdlpByHand),
                   "Установить yt-dlp", "Закрыть")) {
      engine_.install_ytdlp();
    }
    return false;
  }
  if (options.is_audio() && !tools_.ffmpeg) {
    show_message(
        root_, theme_, APP_NAME,
        "Для извлечения звука нужен ffmpeg.\n\n" + std::string(kFfmpegByHand) + std::string(FFMPEG_INSTALL));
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
  list_->set_rows(jobs_.size());
  log_.append_app_log("Загрузка " + job.iid + " добавлена: " + url);
  empty_view_->grid_remove();
  return true;
}

Job* DownloadQueue::job_on(const JobCard& card) {
  auto it = shown_.find(&card);
  if (it == shown_.end()) return nullptr;
  Job* job = jobs_.find(it->second.iid);
  return job && job->card == &card ? job : nullptr;
}

void DownloadQueue::bind_card(JobCard& card, std::size_t row) {
  Job& job = jobs_.at(row);
  Shown& shown = shown_[&card];
  if (shown.iid != job.iid)
    if (Job* old = jobs_.find(shown.iid); old && old->card == &card) old->card = nullptr;
  const std::optional<std::string> cover = job.cover ? job.thumb_url : std::nullopt;
  if (shown.iid != job.iid || shown.cover != cover) show_cover(card, job);
  shown = Shown{job.iid, cover};
  job.card = &card;
  card.thumbnail.set_icon(job.options.is_audio() ? ICON_MUSIC : ICON_VIDEO);
  card.set_selected(log_.selected() == job.iid);
  refresh_row(job);
}

void DownloadQueue::release_card(JobCard& card) {
  auto it = shown_.find(&card);
  if (it == shown_.end()) return;
  if (Job* job = jobs_.find(it->second.iid); job && job->card == &card) job->card = nullptr;
}

void DownloadQueue::show_cover(JobCard& card, Job& job) {
  if (!job.cover) {
    card.thumbnail.clear();
    return;
  }
  try {
    card.thumbnail.show(
        std::span(reinterpret_cast<const std::uint8_t*>(job.cover->data()), job.cover->size()));
  } catch (const tk::TclError&) {
    // A picture Tk cannot show: the placeholder stays.
    card.thumbnail.clear();
  }
}

void DownloadQueue::schedule() {
  bool refused = false;
  for (Job* job : jobs_to_start(jobs_, settings_.parallel, engine_.updating()))
    if (!start_job(*job)) refused = true;
  // A job that could not start left its place to the next one.
  if (refused) schedule();
}

bool DownloadQueue::start_job(Job& job) {
  if (hold_for_space(job)) return false;
  // The folder is this run's alone while it runs. A lock that cannot be made
  // at all (a folder that cannot be written) leaves the error to yt-dlp.
  const platform::FolderLock::Result locked =
      platform::FolderLock::take(platform::from_utf8(job_temp_dir(job.url, job.options)), job.lock);
  if (locked == platform::FolderLock::Result::busy) {
    // A child that another job of this window is starting holds a copy of
    // every descriptor until it executes its program, this job's lock from
    // its previous run among them: for a moment the lock looks taken. Only a
    // lock that stays taken is another window's.
    const auto now = std::chrono::steady_clock::now();
    if (!job.lock_busy_since) job.lock_busy_since = now;
    if (now - *job.lock_busy_since < LOCK_GRACE) {
      // One look again for every job that waits so: a timer per waiting job
      // and pass would multiply with each pass.
      if (!lock_retry_armed_) {
        lock_retry_armed_ = true;
        later_.after(std::chrono::milliseconds(50), [this] {
          lock_retry_armed_ = false;
          schedule();
        });
      }
      return true;  // it keeps its place in the queue
    }
  }
  job.lock_busy_since.reset();
  for (const std::string& line : begin_run(job)) log_.log_to_job(job, line);
  if (locked == platform::FolderLock::Result::busy) {
    job.state = std::string(FAILED);
    job.hint = std::string(OTHER_WINDOW_HINT);
    log_.log_to_job(job, "Причина: " + job.hint);
    refresh_row(job);
    return false;
  }
  std::vector<std::string> command{*tools_.ytdlp};
  const std::string home = job.stages_files() ? staging_dir(job).value_or("") : std::string();
  for (std::string& arg : build_args(job.url, job.options, tools_, *job.temp_dir, job.progress.token(), home,
                                     playlist_items_arg(job.free_name_items)))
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
  job.last_output = std::chrono::steady_clock::now();
  job.silent_seconds.reset();
  job.stalled = false;
  job.checked_size.reset();
  job.stop_hint.reset();
  job.space_hold = 0;
  arm_watchdog();
  log_.append_app_log("Загрузка " + job.iid + " началась.");
  refresh_row(job);
  return true;
}

void DownloadQueue::finish_job(Job& job, std::int64_t code) {
  const bool stop_requested = job.stop_requested();
  job.task.reset();
  job.lock.reset();
  if (job.removing) {
    remove_interrupted_temp_file(job);
    delete_job(job);
    return;
  }
  // A run that found its file there but ended before naming it finished
  // (its post-processing of that file failed) has the same question to
  // answer: whose file it is.
  if (!stop_requested) claim_existing_file(job);
  if (runs_again_under_free_name(job, stop_requested)) {
    // The name belongs to another video: this one is downloaded again into
    // the job's own folder and saved under a free name.
    if (job.taken_items.empty())
      log_.log_to_job(
          job, "Файл «" + *job.name_taken +
                   "» уже есть, но скачан с другого адреса. Видео будет сохранено под свободным именем.");
    else
      log_.log_to_job(job, "Имена файлов уже заняты файлами, скачанными с других адресов (элементы " +
                               playlist_items_arg(job.taken_items) +
                               "). Эти видео будут скачаны снова и сохранены под свободными именами.");
    remove_interrupted_temp_file(job);
    queue_under_free_name(job, code);
    refresh_row(job);
    return;
  }
  // The record first: whatever fails afterwards, the job has left `running`.
  const RunOutcome outcome = finish_run(job, stop_requested, code, tools_.ffmpeg.has_value());
  remove_interrupted_temp_file(job);
  job.silent_seconds.reset();
  job.stalled = false;
  // The program stopped the run for a reason of its own, which the card
  // keeps saying.
  if (job.state == STOPPED && job.stop_hint) {
    job.hint = job.stop_hint->first;
    job.fix = job.stop_hint->second;
    log_.log_to_job(job, "Причина: " + job.hint);
  }
  job.stop_hint.reset();
  if (job.restart_after_stop) {
    job.restart_after_stop = false;
    if (job.state == STOPPED && requeue(job))
      log_.log_to_job(job, "Перезапуск: загрузка продолжится с того же места.");
  }
  if (job.state == FAILED && job.fix == HintFix::retry) arm_network_check();
  // Which of the two cookies fixes fits depends on Firefox, looked at now.
  if (job.fix == HintFix::browser_cookies) firefox_profile_ = platform::has_firefox_profile();
  // The card names the size of what is on disk now, not of what came in.
  if (job.state == DONE) {
    if (const std::optional<double> size = saved_size(job)) job.progress.size = size;
  }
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

void DownloadQueue::place_file(Job& job) {
  Progress& p = job.progress;
  std::string& file = p.files.back();
  const std::string source = p.webpage_url.value_or(job.url);
  auto refuse = [this](std::string_view line) { log_.append_app_log(line); };
  if (!may_touch(job, file, "Файл вне папки загрузок не перенесён", refuse)) return;
  const fs::path path = platform::from_utf8(file);
  std::vector<fs::path> replaces;
  for (const std::string& old : job.replaces) replaces.push_back(platform::from_utf8(old));
  auto place = [&](const fs::path& from, const fs::path& wanted) {
    if (std::optional<fs::path> placed = pelmora::place_file(from, wanted, source, replaces)) {
      file = platform::to_utf8(*placed);
    } else {
      p.errors.push_back("Не удалось сохранить файл «" + platform::to_utf8(wanted.filename()) +
                         "» в папку загрузок.");
    }
  };
  if (job.stages_files()) {
    // yt-dlp finished it in the job's own folder, under the path it has
    // relative to the download folder.
    const fs::path relative =
        path.lexically_normal().lexically_relative(platform::from_utf8(staging_dir(job).value_or("")));
    if (relative.empty() || *relative.begin() == "..") return;
    const fs::path wanted = platform::from_utf8(job.options.folder) / relative;
    if (!may_touch(job, platform::to_utf8(wanted), "Файл вне папки загрузок не перенесён", refuse)) return;
    place(path, wanted);
    return;
  }
  // yt-dlp writes the same path with "/./" in one line and without in
  // another.
  auto same_path = [](const fs::path& a, const fs::path& b) {
    return a.lexically_normal() == b.lexically_normal();
  };
  if (p.already_downloaded && p.existing_file && same_path(platform::from_utf8(*p.existing_file), path)) {
    // The name was there before this run: the same video only when it came
    // from the same address.
    if (recorded_source(path) == source) return;
    p.files.pop_back();
    note_name_taken(job, path);
    return;
  }
  // yt-dlp moves a finished file to its name only while nothing has that
  // name; when another download took it meanwhile, the file stays where
  // the download left it, and the program saves it under a free name.
  if (!p.downloaded().empty() && job.temp_dir) {
    const fs::path left = platform::from_utf8(p.downloaded().back()).lexically_normal();
    const fs::path temp = platform::from_utf8(*job.temp_dir).lexically_normal();
    const fs::path inside = left.lexically_relative(temp);
    std::error_code ec;
    if (!inside.empty() && *inside.begin() != ".." && !same_path(left, path) &&
        fs::is_regular_file(left, ec) &&
        may_touch(job, platform::to_utf8(left), "Файл вне папки загрузок не перенесён", refuse)) {
      place(left, path);
      return;
    }
  }
  record_source(path, source);
}

void DownloadQueue::delete_job(Job& job) {
  std::unique_ptr<Job> gone = jobs_.remove(job.iid);
  if (!gone) return;
  if (gone->in_batch) ++batch_left_;
  if (gone->temp_dir && removes_temp_dir(jobs_, *gone)) {
    // Never the folder another window of the program works in.
    gone->lock.reset();
    std::unique_ptr<platform::FolderLock> lock;
    if (platform::FolderLock::take(platform::from_utf8(*gone->temp_dir), lock) !=
        platform::FolderLock::Result::busy) {
      lock.reset();
      remove_temp_dir(*gone->temp_dir);
    }
  }
  gone->card = nullptr;
  list_->set_rows(jobs_.size());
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
    case PrimaryCommand::whole_playlist:
      // One click for what the message offers: the same link, with the
      // whole playlist, for this job only.
      job.options.playlist = true;
      restart_job(job);
      break;
  }
}

void DownloadQueue::restart_job(Job& job) {
  // Its partial data is on its way to the new folder: it runs once there.
  if (job.moving) return;
  job.network_retries = 0;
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
  // The cards below move up into the view at once.
  list_->sync();
}

void DownloadQueue::ask_remove_job(Job& job) {
  if (!asks_before_removing(jobs_, job)) {
    remove_job(job);
    return;
  }
  const std::string iid = job.iid;
  if (!ask_yes_no(root_, theme_, APP_NAME, REMOVE_QUESTION, "Удалить", "Отмена")) return;
  // The question ran the event loop: the job may have ended, or gone.
  if (Job* still = jobs_.find(iid); still && !still->removing) remove_job(*still);
}

std::size_t DownloadQueue::queued_count() const {
  std::size_t queued = 0;
  for (const Job& job : jobs_)
    if (job.state == QUEUED) ++queued;
  return queued;
}

void DownloadQueue::clear_finished() {
  std::vector<std::string> done;
  for (const Job& job : jobs_)
    if (job.state == DONE) done.push_back(job.iid);
  for (const std::string& iid : done)
    if (Job* job = jobs_.find(iid)) delete_job(*job);
  after_queue_change();
  list_->sync();
}

void DownloadQueue::after_queue_change() {
  recount();
  refresh_summary();
}

void DownloadQueue::recount() {
  counts_ = count_jobs(jobs_, batch_left_);
  for (Job& job : jobs_) job.summary_fraction = counted_fraction(job);
}

void DownloadQueue::remove_selected() {
  if (!log_.selected()) return;
  if (Job* job = jobs_.find(*log_.selected())) ask_remove_job(*job);
}

void DownloadQueue::refresh_row(Job& job) {
  // A job out of view has no card to draw; the log panel's title follows
  // its job all the same.
  if (!job.card) {
    if (log_.selected() == job.iid) log_.retitle(job, job.title());
    return;
  }
  const CardValues v = card_values(job, firefox_profile_);
  job.card->render({.title = v.title,
                    .meta = v.meta,
                    .status = v.status,
                    .status_color = v.status_color,
                    .rate = v.rate,
                    .percent = v.percent,
                    .bar_style = v.bar_style,
                    .busy = v.busy,
                    .primary_icon = v.primary_icon,
                    .primary_tip = v.primary_tip,
                    .fixes = v.fixes});
  log_.retitle(job, v.title);
}

void DownloadQueue::refresh_summary() {
  // Once nothing runs or waits, the batch of the overall progress is over.
  std::optional<BatchOutcome> ended;
  if (counts_.running + counts_.queued == 0 && counts_.shares > 0) {
    const BatchOutcome outcome = batch_outcome(jobs_);
    if (end_batch_if_idle(jobs_, batch_left_)) {
      recount();
      ended = outcome;
    }
  }
  const QueueSummary s = queue_summary(counts_, tools_.ytdlp.has_value(), engine_.updating());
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
  if (ended && batch_ended_) batch_ended_(*ended);
}

bool DownloadQueue::on_line(const LineEvent& line) {
  Job* job = jobs_.find(line.iid);
  if (!job) return false;
  const std::size_t files = job->progress.files.size();
  job->last_output = std::chrono::steady_clock::now();
  job->silent_seconds.reset();
  job->stalled = false;
  if (std::optional<std::string> text = job->progress.feed(line.line)) log_.log_to_job(*job, *text);
  check_size(*job);
  if (job->progress.files.size() > files) place_file(*job);
  if (job->progress.thumbnail && !job->progress.thumbnail->empty() &&
      job->progress.thumbnail != job->thumb_url)
    fetch_thumbnail_async(*job);
  return true;
}

bool DownloadQueue::on_exit(const ExitEvent& exit) {
  Job* job = jobs_.find(exit.iid);
  const bool found = job != nullptr;
  // A fault while the run's end is handled must not keep its place taken:
  // the job leaves `running` and the queue moves on before the fault goes
  // up to the pump.
  std::exception_ptr fault;
  if (job) {
    try {
      finish_job(*job, exit.code);
    } catch (...) {
      fault = std::current_exception();
      if (Job* still = jobs_.find(exit.iid)) end_unhandled_run(*still);
    }
  }
  schedule();
  after_queue_change();
  if (fault) std::rethrow_exception(fault);
  return found;
}

void DownloadQueue::redraw(const std::string& iid) {
  Job* job = jobs_.find(iid);
  if (!job) return;
  // Back-pressure: the reader of a job whose lines pile up waits for room.
  if (job->task) job->task->queued(events_->lines_waiting(iid));
  // Lines change a job's progress, never its state: the summary takes the
  // new progress without counting the queue.
  const double fraction = counted_fraction(*job);
  counts_.progress_sum += fraction - job->summary_fraction;
  job->summary_fraction = fraction;
  refresh_row(*job);
}

void DownloadQueue::fetch_thumbnail_async(Job& job) {
  const std::string url = *job.progress.thumbnail;
  job.thumb_url = url;
  if (!tools_.ffmpeg) return;
  // Copies for the worker: it never sees the job, the card or the queue.
  const std::string ffmpeg = *tools_.ffmpeg;
  const std::string proxy = job.options.proxy;
  const std::string iid = job.iid;
  const int width = theme_.px(Thumbnail::WIDTH);
  const int height = theme_.px(Thumbnail::HEIGHT);
  std::thread([queue = events_, slots = thumbnail_slots_, url, ffmpeg, proxy, iid, width, height] {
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
  if (!job || job->thumb_url != thumb.url) return;
  if (job->card) {
    try {
      job->card->thumbnail.show(
          std::span(reinterpret_cast<const std::uint8_t*>(thumb.png.data()), thumb.png.size()));
    } catch (const tk::TclError&) {
      // A picture Tk cannot show: the card keeps what it showed, and the job
      // what it had.
      return;
    }
    shown_[job->card].cover = thumb.url;
  }
  // Kept for the cards that show the job later.
  job->cover = thumb.png;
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
  add("Убрать из списка", with_job([this](Job& j) { ask_remove_job(j); }));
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

void DownloadQueue::set_open_cookie_settings(std::function<void(std::function<void()>)> open) {
  open_cookie_settings_ = std::move(open);
}

void DownloadQueue::on_fix(Job& job, int index) {
  const std::vector<FixButton> buttons = fix_buttons(job, firefox_profile_);
  if (index < 0 || index >= static_cast<int>(buttons.size())) return;
  const std::string iid = job.iid;
  switch (buttons[static_cast<std::size_t>(index)].action) {
    case FixAction::retry:
      restart_job(job);
      break;
    case FixAction::choose_folder:
      choose_folder(job);
      break;
    case FixAction::set_up_cookies:
      if (!open_cookie_settings_) return;
      // The job takes the cookies saved in the window, and runs again.
      open_cookie_settings_([this, iid] {
        Job* saved = jobs_.find(iid);
        if (!saved) return;
        saved->options.cookies_browser = settings_.options.cookies_browser;
        saved->options.cookies_file = settings_.options.cookies_file;
        restart_job(*saved);
      });
      break;
    case FixAction::firefox_cookies:
      use_cookies(job, "firefox", "");
      break;
    case FixAction::cookies_file: {
      const std::string chosen =
          tk_.call(
                 "tk_getOpenFile", "-parent", root_.path(), "-title", "Файл cookies", "-filetypes",
                 tk::Obj::list({tk::Obj::list({"Файл cookies", "*.txt"}), tk::Obj::list({"Все файлы", "*"})}))
              .str();
      // The chooser ran the event loop: the job may have gone or changed.
      Job* still = jobs_.find(iid);
      if (chosen.empty() || !still || !is_restartable(still->state)) return;
      use_cookies(*still, "", platform::to_utf8(platform::from_utf8(chosen).make_preferred()));
      break;
    }
    case FixAction::update_ytdlp:
      after_update_.push_back(iid);
      engine_.update_engine();
      // Refused (downloads run) or impossible: nothing to wait for.
      if (!engine_.updating()) std::erase(after_update_, iid);
      break;
    case FixAction::js_install:
      show_js_install();
      break;
    case FixAction::download_anyway:
      job.space_checks_waived = std::max(job.space_checks_waived, job.space_hold);
      restart_job(job);
      break;
    case FixAction::restart:
      if (job.state != RUNNING || !job.task) return;
      job.restart_after_stop = true;
      log_.log_to_job(job, "Нет ответа: загрузка перезапускается.");
      stop_task(job);
      break;
  }
}

void DownloadQueue::choose_folder(Job& job) {
  const std::string iid = job.iid;
  const std::string chosen =
      tk_.call("tk_chooseDirectory", "-parent", root_.path(), "-title", "Папка для загрузки", "-initialdir",
               job.options.folder, "-mustexist", 1)
          .str();
  // The chooser ran the event loop: the job may have gone or changed.
  Job* still = jobs_.find(iid);
  if (chosen.empty() || !still || !is_restartable(still->state) || still->moving) return;
  Job& moved = *still;
  Options options = moved.options;
  options.folder = platform::to_utf8(platform::from_utf8(chosen).make_preferred());
  if (!preflight(options)) return;
  if (options.folder == moved.options.folder) {
    restart_job(moved);
    return;
  }
  const std::string to = job_temp_dir(moved.url, options);
  const std::optional<std::string> from = moved.temp_dir;
  moved.options = std::move(options);
  moved.temp_dir = to;
  log_.log_to_job(moved, "Новая папка: " + moved.options.folder);
  // The partial data goes along: renamed within a disk at once; copied to
  // another disk by a worker, the job waiting meanwhile.
  if (!from || !fs::is_directory(platform::from_utf8(*from))) {
    restart_job(moved);
    return;
  }
  std::error_code ec;
  fs::create_directories(platform::from_utf8(to).parent_path(), ec);
  fs::rename(platform::from_utf8(*from), platform::from_utf8(to), ec);
  if (!ec) {
    remove_temp_dir(*from);  // only the emptied ".pelmora-tmp" goes
    restart_job(moved);
    return;
  }
  moved.moving = true;
  refresh_row(moved);
  std::thread([queue = events_, iid, from = *from, to] {
    std::error_code copy_ec;
    fs::copy(platform::from_utf8(from), platform::from_utf8(to),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, copy_ec);
    queue->post(FolderMovedEvent{iid, from, copy_ec ? platform::error_words(copy_ec) : std::string()});
  }).detach();
}

void DownloadQueue::on_folder_moved(const FolderMovedEvent& event) {
  Job* job = jobs_.find(event.iid);
  if (!job || !job->moving) return;
  job->moving = false;
  if (event.error.empty())
    remove_temp_dir(event.from);
  else
    // What could not be copied stays where it was; the run starts afresh.
    log_.log_to_job(
        *job, "Скачанная часть не перенесена (" + event.error + "): она осталась в «" + event.from + "».");
  restart_job(*job);
}

void DownloadQueue::use_cookies(Job& job, const std::string& browser, const std::string& file) {
  settings_.options.cookies_browser = browser;
  settings_.options.cookies_file = file;
  options_.save_settings();
  job.options.cookies_browser = browser;
  job.options.cookies_file = file;
  log_.log_to_job(job, browser.empty() ? "Cookies из файла: " + file : "Cookies из браузера: " + browser);
  restart_job(job);
}

void DownloadQueue::show_js_install() {
  const std::string command(JS_RUNTIME_INSTALL);
  const std::string message =
      "Сайту нужна программа для JavaScript: deno или node. Установите её командой\n\n" + command +
      (JS_RUNTIME_INSTALL_OTHER.empty() ? std::string()
                                        : "\n\nили другой: " + std::string(JS_RUNTIME_INSTALL_OTHER)) +
      "\n\nи запустите Pelmora заново: программы ищутся при запуске.";
  if (_modal(root_, theme_, APP_NAME, message,
             {{"Копировать команду", "Accent.TButton", 1}, {"Закрыть", "Panel.TButton", 0}}) == 1) {
    tk_.call("clipboard", "clear");
    tk_.call("clipboard", "append", "--", command);
  }
}

bool DownloadQueue::hold_for_space(Job& job) {
  if (job.space_checks_waived >= 1) return false;
  std::error_code ec;
  const fs::space_info space = fs::space(platform::from_utf8(job.options.folder), ec);
  if (ec || static_cast<double>(space.available) >= LOW_SPACE_BYTES) return false;
  job.state = std::string(STOPPED);
  job.hint = "Мало места: свободно " + format_space(static_cast<double>(space.available));
  job.fix = HintFix::free_space;
  job.space_hold = 1;
  log_.log_to_job(job, "Причина: " + job.hint);
  refresh_row(job);
  return true;
}

void DownloadQueue::check_size(Job& job) {
  const std::optional<double>& size = job.progress.size;
  if (job.state != RUNNING || !job.task || job.stop_requested() || job.space_checks_waived >= 2 || !size ||
      !(*size > 0) || job.checked_size == size)
    return;
  job.checked_size = size;
  // The file systems of the temporary folder (which may not exist yet: its
  // nearest folder that does) and of the download folder can differ.
  auto available = [](fs::path folder) -> std::optional<double> {
    std::error_code ec;
    while (!folder.empty() && !fs::exists(folder, ec) && folder.has_parent_path() &&
           folder.parent_path() != folder)
      folder = folder.parent_path();
    const fs::space_info space = fs::space(folder, ec);
    if (ec) return std::nullopt;
    return static_cast<double>(space.available);
  };
  std::optional<double> free = available(platform::from_utf8(job.options.folder));
  double partial = 0;
  if (job.temp_dir) {
    if (const std::optional<double> temp = available(platform::from_utf8(*job.temp_dir)))
      free = free ? std::min(*free, *temp) : temp;
    // What an earlier run left is already there.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(platform::from_utf8(*job.temp_dir), ec), end; !ec && it != end;
         it.increment(ec)) {
      std::error_code size_ec;
      const auto bytes = it->is_regular_file(size_ec) ? it->file_size(size_ec) : 0;
      if (!size_ec) partial += static_cast<double>(bytes);
    }
  }
  if (!free || *size - partial <= *free) return;
  job.stop_hint = {"Не хватит места: нужно ~" + format_space(*size) + ", свободно " + format_space(*free),
                   HintFix::free_space};
  job.space_hold = 2;
  stop_task(job);
}

void DownloadQueue::arm_watchdog() {
  if (watchdog_timer_) return;
  watchdog_timer_ = tk_.after(WATCHDOG_TICK, [this] {
    watchdog_timer_.reset();
    watch();
  });
}

void DownloadQueue::watch() {
  const auto now = std::chrono::steady_clock::now();
  bool running = false;
  for (Job& job : jobs_) {
    if (job.state != RUNNING || !job.task) continue;
    running = true;
    std::optional<long long> silent;
    bool stalled = false;
    const auto silence = now - job.last_output;
    if (!job.stop_requested() && silence >= silent_after_) {
      silent = std::chrono::duration_cast<std::chrono::seconds>(silence).count();
      stalled = job.progress.phase != "process" || silence >= processing_stalled_after_;
    }
    if (silent == job.silent_seconds && stalled == job.stalled) continue;
    job.silent_seconds = silent;
    job.stalled = stalled;
    refresh_row(job);
  }
  if (running) arm_watchdog();
}

void DownloadQueue::arm_network_check() {
  if (network_timer_ || network_check_running_) return;
  network_timer_ = tk_.after(network_check_every_, [this] {
    network_timer_.reset();
    check_network();
  });
}

void DownloadQueue::check_network() {
  struct Target {
    std::string iid, url, proxy;
  };
  std::vector<Target> targets;
  for (const Job& job : jobs_)
    if (job.state == FAILED && job.fix == HintFix::retry && job.network_retries < NETWORK_RETRIES)
      targets.push_back({job.iid, job.url, job.options.proxy});
  if (targets.empty()) return;
  network_check_running_ = true;
  prepare_http();
  // A copy for the worker; its answer comes back as an event.
  std::thread([queue = events_, targets = std::move(targets)] {
    NetworkEvent answer;
    for (const Target& t : targets) {
      std::optional<HttpResponse> response;
      try {
        // Any answer of the site will do: its first byte is enough.
        response =
            http_get({.url = t.url, .timeout = std::chrono::seconds(5), .max_body = 0, .proxy = t.proxy});
      } catch (...) {
        // No answer.
      }
      if (response) answer.reachable.push_back(t.iid);
    }
    queue->post(std::move(answer));
  }).detach();
}

void DownloadQueue::on_network(const NetworkEvent& event) {
  network_check_running_ = false;
  bool restarted = false;
  for (const std::string& iid : event.reachable) {
    Job* job = jobs_.find(iid);
    if (!job || job->state != FAILED || job->fix != HintFix::retry || job->network_retries >= NETWORK_RETRIES)
      continue;
    log_.log_to_job(*job, "Сайт снова отвечает: повтор.");
    ++job->network_retries;
    if (requeue(*job)) {
      refresh_row(*job);
      restarted = true;
    }
  }
  if (restarted) {
    schedule();
    after_queue_change();
  }
  // The others wait for the next look.
  arm_network_check();
}

void DownloadQueue::on_update_ended(bool updated) {
  const std::vector<std::string> waiting = std::exchange(after_update_, {});
  if (!updated) return;
  for (const std::string& iid : waiting) {
    Job* job = jobs_.find(iid);
    if (!job || !is_restartable(job->state)) continue;
    log_.log_to_job(*job, "yt-dlp обновлён: повтор.");
    if (requeue(*job)) refresh_row(*job);
  }
  // The queue is scheduled by the update's end.
}

}  // namespace pelmora
