/*
 * Passes clipboard change messages from a window of its own to the owner's callback. The
 * constructor registers the window as a listener; from then on the message loop does the work.
 */
#include <windows.h>

#include "platform/clipboard_watch.h"
#include "platform/message_window_win32.h"

namespace pelmora::platform {

struct ClipboardWatch::State {
  Changed changed;
  std::unique_ptr<MessageWindow> window;
  bool active = false;
};

ClipboardWatch::ClipboardWatch(void*, Changed changed) : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->changed = std::move(changed);
  // The raw pointer stays good: State owns the window, and being declared last the window is
  // destroyed before the callback.
  s->window = std::make_unique<MessageWindow>([s](UINT message, WPARAM, LPARAM) {
    if (message != WM_CLIPBOARDUPDATE) return false;
    DWORD owner_process = 0;
    // With no owner window the process id stays 0, which counts as foreign content.
    if (HWND owner = GetClipboardOwner()) GetWindowThreadProcessId(owner, &owner_process);
    if (s->changed) s->changed(owner_process != 0 && owner_process == GetCurrentProcessId());
    return true;
  });
  s->active = s->window->hwnd() && AddClipboardFormatListener(s->window->hwnd());
}

ClipboardWatch::~ClipboardWatch() {
  // Runs before state_ is destroyed, so the window still exists.
  if (state_->active) RemoveClipboardFormatListener(state_->window->hwnd());
}

bool ClipboardWatch::active() const { return state_->active; }

int ClipboardWatch::wait_fd() const { return -1; }

void ClipboardWatch::process() {}

}  // namespace pelmora::platform
