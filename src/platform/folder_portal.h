// The desktop's own folder chooser, through the XDG desktop portal: the
// method OpenFile of org.freedesktop.portal.FileChooser on the session bus,
// asked for a folder ("directory") and started in a given folder
// ("current_folder"). The portal shows the chooser of the desktop in use, in
// the user's language and colours.
//
// Nothing here blocks: the request is sent when the object is made, and
// poll() takes what the bus has brought since, so the window goes on while
// the chooser is open. Where no portal answers (no session bus, no portal
// service, or the portal says it cannot), the state becomes `unavailable`
// and the caller shows a chooser of its own.
//
// Windows has no portal: there the state is `unavailable` at once, and the
// toolkit's chooser, which is the system's own there, is used.
//
// Thread safety: one thread; the object owns its bus connection.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace pelmora::platform {

class FolderPortal {
 public:
  enum class State { waiting, chosen, cancelled, unavailable };

  // Asks for the chooser titled `title`, over the window `parent` (the
  // portal's window identifier, e.g. "x11:1e00004"; empty for none),
  // starting in `start`.
  FolderPortal(const std::string& parent, const std::string& title, const std::filesystem::path& start);
  // Closes a chooser that is still open.
  ~FolderPortal();
  FolderPortal(const FolderPortal&) = delete;
  FolderPortal& operator=(const FolderPortal&) = delete;

  // Handles what the bus has sent, without waiting, and tells the state.
  State poll();
  // The folder chosen, once the state is `chosen`.
  const std::filesystem::path& folder() const { return folder_; }
  // Why the portal was not used, for the program log, once `unavailable`.
  const std::string& problem() const { return problem_; }

  struct Bus;

 private:
  std::unique_ptr<Bus> bus_;
  State state_ = State::unavailable;
  std::filesystem::path folder_;
  std::string problem_;
  friend struct Bus;
};

// The local path of a "file://" URI (percent escapes decoded); empty when
// the URI is not a local file's.
std::filesystem::path path_of_file_uri(std::string_view uri);

}  // namespace pelmora::platform
