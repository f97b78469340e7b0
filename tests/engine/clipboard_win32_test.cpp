// The Windows clipboard reader against the real clipboard, with a second
// process holding it open for the busy cases.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "engine/clipboard.h"
#include "platform/clipboard.h"
#include "platform/wide_win32.h"
#include "support/helper_process_win32.h"
#include "support/support.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using Kind = platform::ClipboardRead::Kind;

// A message-only window to own the clipboard while the test puts text into
// it: SetClipboardData needs an owner.
class OwnerWindow {
 public:
  OwnerWindow()
      : hwnd_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
  ~OwnerWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// Puts `units` (which may hold NUL) and a terminating NUL as CF_UNICODETEXT,
// or empties the clipboard when `units` is nullopt.
void put(const std::optional<std::wstring>& units) {
  OwnerWindow owner;
  ASSERT_TRUE(owner.get());
  ASSERT_TRUE(OpenClipboard(owner.get()));
  EmptyClipboard();
  if (units) {
    const size_t bytes = (units->size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    ASSERT_TRUE(memory);
    void* p = GlobalLock(memory);
    memcpy(p, units->c_str(), bytes);
    GlobalUnlock(memory);
    EXPECT_TRUE(SetClipboardData(CF_UNICODETEXT, memory));
  }
  CloseClipboard();
}

// The text up to what the system may have added after the terminating NUL
// (GlobalSize may round the block up).
std::string up_to_terminator(const std::string& text, size_t expected_size) {
  for (size_t i = expected_size; i < text.size(); ++i)
    if (text[i] != '\0') return text;
  return text.substr(0, std::min(text.size(), expected_size));
}

std::filesystem::path holder_program() { return test::build_dir() / "tests" / "clipboard_holder.exe"; }

TEST(ClipboardWin32, ReadsTheTextAsItStandsAndTheEngineCleansItUp) {
  struct Case {
    std::wstring put;
    std::string raw;      // what one read reports (before the terminating NUL)
    std::string cleaned;  // what read_clipboard_text makes of it
  };
  const Case cases[] = {
      {L"https://example.com/watch?v=1", "https://example.com/watch?v=1", "https://example.com/watch?v=1"},
      {L"a\r\nb\r\n", "a\r\nb\r\n", "a\nb\n"},
      {std::wstring(L"до\0после", 8), std::string("до\0после", 15), "до"},
      {L"Ссылка: \U0001F600", "Ссылка: \U0001F600", "Ссылка: \U0001F600"},
  };
  for (const Case& c : cases) {
    put(c.put);
    const platform::ClipboardRead read = platform::read_clipboard_once();
    ASSERT_EQ(read.kind, Kind::text);
    // The terminating NUL is part of the block and so of the raw text.
    EXPECT_EQ(up_to_terminator(read.text, c.raw.size() + 1), c.raw + '\0');
    EXPECT_EQ(read_clipboard_text(platform::read_clipboard_once), c.cleaned);
  }
}

TEST(ClipboardWin32, AnEmptyClipboardHasNoText) {
  put(std::nullopt);
  EXPECT_EQ(platform::read_clipboard_once().kind, Kind::no_text);
  try {
    read_clipboard_text(platform::read_clipboard_once, 3, 0s);
    FAIL() << "no error";
  } catch (const ClipboardError& e) {
    EXPECT_STREQ(e.what(), CLIPBOARD_NO_TEXT_MESSAGE);
  }
}

TEST(ClipboardWin32, BusyWhileAnotherProcessHoldsIt) {
  put(L"text");
  test::HelperProcess holder({holder_program().string()});
  ASSERT_EQ(holder.read_line(), "held");
  EXPECT_EQ(platform::read_clipboard_once().kind, Kind::busy);
  try {
    read_clipboard_text(platform::read_clipboard_once, 3, 10ms);
    FAIL() << "no error";
  } catch (const ClipboardError& e) {
    EXPECT_STREQ(e.what(), CLIPBOARD_BUSY_MESSAGE);
  }
  holder.close_input();
  EXPECT_EQ(holder.read_line(), "released");
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(read_clipboard_text(platform::read_clipboard_once), "text");
}

TEST(ClipboardWin32, RetriesUntilTheOtherProcessLetsGo) {
  put(L"https://example.com/a\r\n");
  test::HelperProcess holder({holder_program().string()});
  ASSERT_EQ(holder.read_line(), "held");
  // The first two tries meet the held clipboard; before the third the holder
  // is told to let go, and the test waits until it has.
  std::vector<Kind> seen;
  auto reader = [&] {
    if (seen.size() == 2) {
      holder.close_input();
      EXPECT_EQ(holder.read_line(), "released");
    }
    platform::ClipboardRead read = platform::read_clipboard_once();
    seen.push_back(read.kind);
    return read;
  };
  EXPECT_EQ(read_clipboard_text(reader, 25, 10ms), "https://example.com/a\n");
  EXPECT_EQ(seen, (std::vector<Kind>{Kind::busy, Kind::busy, Kind::text}));
}

}  // namespace
}  // namespace pelmora
