// Result actions: opening a finished download, showing it in its folder,
// copying a link.
#include "gui/result_actions.h"

#include <filesystem>

#include "gui/options_panel.h"
#include "gui/queue_rules.h"
#include "platform/error.h"
#include "platform/open_path.h"
#include "platform/reveal_path.h"
#include "platform/utf8_path.h"
#include "widgets/dialogs.h"

namespace pelmora {

namespace fs = std::filesystem;

namespace {

bool exists_on_disk(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

bool may_touch(const Job& job, const std::string& path, std::string_view refusal,
               const std::function<void(std::string_view)>& log) {
  if (job_may_touch(job, path)) return true;
  log(std::string(refusal) + ": " + path);
  return false;
}

ResultActions::ResultActions(tk::Interp& tk, Theme& theme, std::function<void(std::string_view)> log)
    : tk_(tk), theme_(theme), root_(tk, "."), log_(std::move(log)) {}

void ResultActions::on_card_open(Job& job) {
  if (job.state == DONE) open_result(job);
}

void ResultActions::open_result(Job& job) {
  const std::vector<std::string>& files = job.progress.files;
  if (files.size() == 1 && exists_on_disk(platform::from_utf8(files.front()))) {
    if (!may_touch(job, files.front(), "Файл вне папки загрузок не открыт", log_)) return;
    try {
      platform::open_with_default_program(platform::from_utf8(files.front()));
    } catch (const Error& e) {
      show_message(root_, theme_, APP_NAME, std::string("Не удалось открыть файл:\n") + e.what());
    }
    return;
  }
  reveal_result(job);
}

void ResultActions::reveal_result(Job& job) {
  const std::string* last = nullptr;
  for (const std::string& file : job.progress.files)
    if (exists_on_disk(platform::from_utf8(file))) last = &file;
  if (last) {
    if (!may_touch(job, *last, "Файл вне папки загрузок не показан", log_)) return;
    // A failure to start the file manager is a fault, not a user's matter.
    platform::reveal_in_folder(platform::from_utf8(*last));
    return;
  }
  fs::path folder = platform::from_utf8(job.options.folder);
  std::error_code ec;
  if (job.state != DONE && job.temp_dir && fs::is_directory(platform::from_utf8(*job.temp_dir), ec))
    folder = platform::from_utf8(*job.temp_dir);
  open_folder_path(root_, theme_, folder);
}

void ResultActions::copy_url(Job& job) {
  tk_.call("clipboard", "clear");
  tk_.call("clipboard", "append", "--", job.url);
}

}  // namespace pelmora
