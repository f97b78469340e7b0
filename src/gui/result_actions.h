// What a finished download offers: opening its file, showing it in its
// folder, copying its link.
//
// Owns: nothing but the way to its dialogs.
// May touch: the files and folders the job itself reports, and only when
// they lie inside the job's folders (opened or shown by the desktop; a
// refusal goes to the program's log through `log`), the clipboard
// (writing); failures are said over the root window.
// Thread: the user-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "gui/job.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

// Whether `path` may be touched for `job` (job_may_touch); a refusal is
// written through `log` as "{refusal}: {path}".
bool may_touch(const Job& job, const std::string& path, std::string_view refusal,
               const std::function<void(std::string_view)>& log);

class ResultActions {
 public:
  ResultActions(tk::Interp& tk, Theme& theme, std::function<void(std::string_view)> log);

  // A double click on the card: a finished job's file opens.
  void on_card_open(Job& job);
  // The job's one file with the desktop's default program; with several
  // files, or none left, their folder.
  void open_result(Job& job);
  // The job's last file that still exists, selected in the file manager; or
  // the folder the job downloads into.
  void reveal_result(Job& job);
  void copy_url(Job& job);

 private:
  tk::Interp& tk_;
  Theme& theme_;
  tk::Window root_;
  std::function<void(std::string_view)> log_;
};

}  // namespace pelmora
