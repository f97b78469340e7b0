// Result actions: opening a finished download, showing it in its folder,
// copying a link.
#include "gui/result_actions.h"

#include <filesystem>

#include "gui/queue_rules.h"
#include "platform/error.h"
#include "platform/error_text.h"
#include "platform/open_path.h"
#include "platform/reveal_path.h"
#include "platform/utf8_path.h"
#include "widgets/dialogs.h"

namespace pelmora {

namespace fs = std::filesystem;

namespace {

// The error_code form reports a failed check as "not there" instead of throwing.
bool exists_on_disk(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

// A refusal goes only to the log under the given lead; the callers then return without a message
// to the user.
bool may_touch(const Job& job, const std::string& path, std::string_view refusal,
               const std::function<void(std::string_view)>& log) {
  if (job_may_touch(job, path)) return true;
  log(std::string(refusal) + ": " + path);
  return false;
}

constexpr std::string_view kFileLead = "Не удалось открыть файл";
constexpr std::string_view kFolderLead = "Не удалось открыть папку";

ResultActions::ResultActions(tk::Interp& tk, Theme& theme, std::shared_ptr<EventQueue> events,
                             std::function<void(std::string_view)> log)
    : tk_(tk), theme_(theme), root_(tk, "."), events_(std::move(events)), log_(std::move(log)) {}

// The returned callback owns its own copies of the queue pointer and the lead, so it stays usable
// after this object is gone. It posts an event instead of showing the message, and on_open_failed
// picks the matter up from there.
platform::OpenFailed ResultActions::failure_poster(std::string lead) const {
  // The opener's thread holds the queue, never this part.
  return [queue = events_, lead = std::move(lead)](platform::OpenFailure failure) {
    queue->post(OpenFailedEvent{lead, std::move(failure.reason), std::move(failure.detail)});
  };
}

void ResultActions::report_failure(const std::string& lead, const std::string& reason,
                                   const std::string& detail) {
  // Logged before the dialog, which waits for the user. The log gets the technical detail, the
  // dialog the readable reason.
  log_(lead + ": " + detail);
  show_message(root_, theme_, APP_NAME, lead + ":\n" + reason);
}

void ResultActions::on_open_failed(const OpenFailedEvent& event) {
  // The message waits in a loop of its own; the pump's tick goes on first.
  later_.after(std::chrono::milliseconds(0), [this, event] {
    // The main window may have been closed before this callback runs. The event is captured by
    // copy because the reference does not outlive the handler.
    if (tk_.window_exists(".")) report_failure(event.lead, event.reason, event.detail);
  });
}

// A missing folder is created first, so a download folder that was deleted opens empty instead of
// failing. Failures known at once are reported here or in the catch; later ones come back through
// failure_poster.
void ResultActions::open_folder(const fs::path& folder) {
  const std::string lead(kFolderLead);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Covers a path that exists as something other than a folder when create_directories set no
  // error.
  if (!ec && !fs::is_directory(folder)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    report_failure(lead, platform::error_words(ec) + "\n\n" + platform::to_utf8(folder),
                   "«" + platform::to_utf8(folder) + "»: " + ec.message());
    return;
  }
  try {
    platform::open_with_default_program(folder, failure_poster(lead));
  } catch (const Error& e) {
    report_failure(lead, e.what(), "«" + platform::to_utf8(folder) + "»: " + e.what());
  }
}

void ResultActions::on_card_open(Job& job) {
  if (job.state == DONE) open_result(job);
}

void ResultActions::open_result(Job& job) {
  const std::vector<std::string>& files = job.progress.files;
  // Only a single file that still exists is opened. With none, several, or one that has since
  // vanished, the job falls through to reveal_result.
  if (files.size() == 1 && exists_on_disk(platform::from_utf8(files.front()))) {
    if (!may_touch(job, files.front(), "Файл вне папки загрузок не открыт", log_)) return;
    const std::string lead(kFileLead);
    try {
      platform::open_with_default_program(platform::from_utf8(files.front()), failure_poster(lead));
    } catch (const Error& e) {
      report_failure(lead, e.what(), "«" + files.front() + "»: " + e.what());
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
    platform::reveal_in_folder(platform::from_utf8(*last), failure_poster(std::string(kFolderLead)));
    return;
  }
  fs::path folder = platform::from_utf8(job.options.folder);
  std::error_code ec;
  // An unfinished job shows its temporary folder, where its pieces lie, if that exists; a done job
  // goes to the download folder.
  if (job.state != DONE && job.temp_dir && fs::is_directory(platform::from_utf8(*job.temp_dir), ec))
    folder = platform::from_utf8(*job.temp_dir);
  open_folder(folder);
}

void ResultActions::copy_url(Job& job) {
  // Clearing comes first because append adds to what the clipboard already holds. The "--" ends
  // the options, so a link beginning with a dash is still taken as text.
  tk_.call("clipboard", "clear");
  tk_.call("clipboard", "append", "--", job.url);
}

}  // namespace pelmora
