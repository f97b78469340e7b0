// Result actions: opening a finished download, showing it in its folder, the
// card menu, copying a link.
#include <filesystem>

#include "gui/app.h"
#include "gui/queue_rules.h"
#include "platform/error.h"
#include "platform/open_path.h"
#include "platform/reveal_path.h"
#include "platform/utf8_path.h"
#include "widgets/dialogs.h"

namespace pelmora {

namespace fs = std::filesystem;

namespace {

// The error_code overload does not throw on a failed lookup, so a path that cannot be resolved
// simply counts as missing.
bool exists_on_disk(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

void App::_on_card_open(Job& job) {
  if (job.state == DONE) _open_result(job);
}

// Only a list of exactly one file that still exists is opened. An empty list, several files or a
// single vanished one go on to _reveal_result.
void App::_open_result(Job& job) {
  const std::vector<std::string>& files = job.progress.files;
  if (files.size() == 1 && exists_on_disk(platform::from_utf8(files.front()))) {
    // A refusal ends the action with its log line; it does not fall back to showing the file.
    if (!_may_touch(job, files.front(), "Файл вне папки загрузок не открыт")) return;
    try {
      platform::open_with_default_program(platform::from_utf8(files.front()));
    } catch (const Error& e) {
      show_message(root, theme, APP_NAME, std::string("Не удалось открыть файл:\n") + e.what());
    }
    return;
  }
  _reveal_result(job);
}

void App::_reveal_result(Job& job) {
  const std::string* last = nullptr;
  // There is no early exit, so the last existing file wins: of a, b and c with c deleted, b is
  // shown. The pointer refers into the job's own list, which must not change before it is used.
  for (const std::string& file : job.progress.files)
    if (exists_on_disk(platform::from_utf8(file))) last = &file;
  if (last) {
    if (!_may_touch(job, *last, "Файл вне папки загрузок не показан")) return;
    // A failure to start the file manager is a fault, not a user's matter.
    platform::reveal_in_folder(platform::from_utf8(*last));
    return;
  }
  fs::path folder = platform::from_utf8(job.options.folder);
  std::error_code ec;
  // An unfinished job may have its partial files in temp_dir, so that folder is preferred while it
  // exists; otherwise the download folder opens.
  if (job.state != DONE && job.temp_dir && fs::is_directory(platform::from_utf8(*job.temp_dir), ec))
    folder = platform::from_utf8(*job.temp_dir);
  _open_folder_path(folder);
}

// Callers only have to return on false: the refusal is already in the log, and no dialog appears.
bool App::_may_touch(const Job& job, const std::string& path, std::string_view refusal) {
  if (job_may_touch(job, path)) return true;
  _append_app_log(std::string(refusal) + ": " + path);
  return false;
}

void App::_on_card_menu(const tk::Event& event, Job& job) {
  _select(job.iid);
  // The id is copied because the Job reference may be dead by the time an entry is chosen; the
  // entry looks the job up again and does nothing when it is gone.
  const std::string iid = job.iid;
  // The entries act on the job as it is when chosen, if it is still there.
  auto with_job = [this, iid](void (App::*action)(Job&)) {
    return [this, iid, action] {
      if (Job* j = jobs.find(iid)) (this->*action)(*j);
    };
  };
  // The menu is rebuilt for each click so that its entries fit the job's state. Tk refuses a
  // second widget under a name in use, so the old menu goes first.
  tk::Window(tk, ".card_menu").destroy();
  card_menu = root.create("menu", "card_menu",
                          {{"-tearoff", 0},
                           {"-background", SURFACE_2},
                           {"-foreground", TEXT},
                           {"-borderwidth", 0},
                           {"-activebackground", SURFACE_3},
                           {"-activeforeground", TEXT},
                           {"-disabledforeground", TEXT_3}});
  auto add = [this](std::string_view label, std::function<void()> action) {
    card_menu->call("add", "command", "-label", label, "-command", card_menu->command(std::move(action)));
  };
  if (job.state == DONE) add("Открыть файл", with_job(&App::_open_result));
  add("Показать в папке", with_job(&App::_reveal_result));
  add("Журнал загрузки", with_job(&App::_show_job_log));
  add("Копировать ссылку", with_job(&App::_copy_url));
  card_menu->call("add", "separator");
  if (job.state == RUNNING || job.state == QUEUED)
    add("Остановить", with_job(&App::_stop_job));
  else
    add("Продолжить / скачать заново", with_job(&App::_restart_job));
  add("Убрать из списка", with_job(&App::_remove_job));
  tk.call("tk_popup", card_menu->path(), event.root_x, event.root_y);
}

void App::_copy_url(Job& job) {
  // Tk's append adds to what the program already put on the clipboard, so without the clear two
  // copied links would run together.
  tk.call("clipboard", "clear");
  // The "--" ends the options, so a text that begins with a dash is still taken as data.
  tk.call("clipboard", "append", "--", job.url);
}

}  // namespace pelmora
