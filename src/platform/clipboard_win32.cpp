#include "platform/clipboard.h"

#include <windows.h>

#include <climits>

namespace pelmora::platform {
namespace {

constexpr UINT kUnicodeText = 13;  // CF_UNICODETEXT

// The clipboard stays open exactly as long as this object lives.
class OpenedClipboard {
 public:
  OpenedClipboard() : open_(OpenClipboard(nullptr) != 0) {}
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_;
};

// A global memory block locked for reading, unlocked when this object goes.
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL handle) : handle_(handle), data_(GlobalLock(handle)) {}
  ~GlobalLockGuard() {
    if (data_) GlobalUnlock(handle_);
  }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
  const void* data() const { return data_; }

 private:
  HGLOBAL handle_;
  void* data_;
};

// UTF-16 to UTF-8 including any NUL units; an unpaired surrogate becomes
// U+FFFD.
std::string to_utf8(const wchar_t* units, size_t count) {
  if (count == 0) return {};
  if (count > static_cast<size_t>(INT_MAX)) count = static_cast<size_t>(INT_MAX);
  const int n = WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(count), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

ClipboardRead read_clipboard_once() {
  OpenedClipboard clipboard;
  if (!clipboard) return {ClipboardRead::Kind::busy, {}};
  HANDLE handle = GetClipboardData(kUnicodeText);
  if (!handle) return {ClipboardRead::Kind::no_text, {}};
  GlobalLockGuard lock(handle);
  if (!lock.data()) return {ClipboardRead::Kind::no_text, {}};
  const size_t units = GlobalSize(handle) / 2;
  return {ClipboardRead::Kind::text, to_utf8(static_cast<const wchar_t*>(lock.data()), units)};
}

}  // namespace pelmora::platform
