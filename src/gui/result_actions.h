// What a finished download offers: opening its file, showing it in its
// folder, copying its link.
//
// Owns: nothing but the way to its dialogs.
// May touch: the files and folders the job itself reports, and only when
// they lie inside the job's folders (opened or shown by the desktop; a
// refusal goes to the program's log through `log`), the download folder, the
// clipboard (writing); failures are said over the root window and written to
// the program's log.
// Thread: the user-interface thread. The desktop's opener is waited for on a
// thread of its own, which reports a failure by posting an OpenFailedEvent.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gui/events.h"
#include "gui/job.h"
#include "platform/open_path.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/timers.h"
#include "tk/window.h"

namespace pelmora {

// Whether `path` may be touched for `job` (job_may_touch); a refusal is
// written through `log` as "{refusal}: {path}".
bool may_touch(const Job& job, const std::string& path, std::string_view refusal,
               const std::function<void(std::string_view)>& log);

class ResultActions {
 public:
  ResultActions(tk::Interp& tk, Theme& theme, std::shared_ptr<EventQueue> events,
                std::function<void(std::string_view)> log);

  // A double click on the card: a finished job's file opens.
  void on_card_open(Job& job);
  // The job's one file with the desktop's default program; with several
  // files, or none left, their folder.
  void open_result(Job& job);
  // The job's last file that still exists, selected in the file manager; or
  // the folder the job downloads into.
  void reveal_result(Job& job);
  void copy_url(Job& job);
  // Creates `folder` when missing and opens it with the desktop's default
  // program; a failure becomes the message "Не удалось открыть папку".
  void open_folder(const std::filesystem::path& folder);
  // An opener's failure, as the pump delivers it: said in a message (once
  // the pump's tick is over) and written to the log.
  void on_open_failed(const OpenFailedEvent& event);

 private:
  // Says a failure now: the message over the root window, the log line.
  void report_failure(const std::string& lead, const std::string& reason, const std::string& detail);
  // What the opener's thread calls on a failure: it posts.
  platform::OpenFailed failure_poster(std::string lead) const;

  tk::Interp& tk_;
  Theme& theme_;
  tk::Window root_;
  std::shared_ptr<EventQueue> events_;
  std::function<void(std::string_view)> log_;
  // Callbacks that wait for the event loop; none outlives this object.
  tk::Timers later_{tk_};
};

}  // namespace pelmora
