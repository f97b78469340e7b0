// Links from outside the window: those given on the command line, and those
// that later starts of the program hand over to this one.
//
// Owns: the instance server (when this program is the user's one for its
// data folder), which listens on a thread of its own.
// May touch: the root window (de-iconified and brought to the front on a
// hand-over), the program's log through `log`; the links go to `add_text`,
// which adds them as the link field's Return does.
// Thread: the user-interface thread; the server's thread only decodes the
// message and posts a "handover" event.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/events.h"
#include "platform/single_instance.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

class LinkInbox {
 public:
  // Serves `server` (may be null: then only the command line's texts come
  // in), posting what arrives into `events`.
  LinkInbox(tk::Interp& tk, std::shared_ptr<EventQueue> events,
            std::unique_ptr<platform::InstanceServer> server, std::function<void(std::string_view)> add_text,
            std::function<void(std::string_view)> log);
  ~LinkInbox();
  LinkInbox(const LinkInbox&) = delete;
  LinkInbox& operator=(const LinkInbox&) = delete;

  // Texts given on this program's command line: their links are added.
  void add_texts(const std::vector<std::string>& texts);
  // A hand-over brought by the pump: the window comes to the front and the
  // texts' links are added; a dropped message is logged.
  void on_handover(const HandoverEvent& event);

 private:
  void bring_window_to_front();

  tk::Interp& tk_;
  std::function<void(std::string_view)> add_text_;
  std::function<void(std::string_view)> log_;
  std::unique_ptr<platform::InstanceServer> server_;
};

}  // namespace pelmora
