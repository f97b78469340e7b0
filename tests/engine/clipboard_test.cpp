/*
 * Checks read_clipboard_text without a real clipboard: a scripted reader plays back the outcome of
 * each try, and the tests compare the returned text or the error message, and often the number of
 * tries made. The cases cover line breaks, embedded NULs, blank text, and which outcomes are
 * retried. Readers are passed through std::ref, so the count stays readable in the test's own
 * object.
 */
#include "engine/clipboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using Read = platform::ClipboardRead;
using Kind = Read::Kind;

// A reader that plays back a script of tries, repeating the last one.
struct ScriptedReader {
  std::vector<Read> script;
  int calls = 0;
  Read operator()() {
    // The index stops at the last entry, so a script of one busy result answers all 25 tries. The
    // script must not be empty, or size() - 1 wraps around.
    const Read& r = script[std::min<size_t>(static_cast<size_t>(calls), script.size() - 1)];
    ++calls;
    return r;
  }
};

// Turns the outcome into a string to compare. The zero default delay keeps retries from slowing
// the tests, and a read that succeeds gives "(no error)", which matches no expected message.
std::string error_of(const ClipboardReader& reader, int attempts = 25,
                     std::chrono::duration<double> delay = 0s) {
  try {
    read_clipboard_text(reader, attempts, delay);
  } catch (const ClipboardError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ReadClipboardText, NormalisesTheText) {
  // A CR LF pair counts as one break, while a lone CR counts as its own, so "\r\r\n" gives two.
  // The length 15 is 4 bytes of UTF-8, the NUL and 10 more bytes; the text ends at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"https://example.com/a", "https://example.com/a"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\r", "a\nb\n"},
      {"a\r\r\nb", "a\n\nb"},
      {"a\n\rb", "a\n\nb"},
      {std::string("до\0после", 15), "до"},
      {"  ссылка  \n", "  ссылка  \n"},  // the ends are not trimmed
  };
  for (const auto& [raw, text] : cases) {
    ScriptedReader reader{{{Kind::text, raw}}};
    EXPECT_EQ(read_clipboard_text(std::ref(reader)), text);
  }
}

TEST(ReadClipboardText, TextOfWhiteSpaceOnlyIsNoText) {
  // The last two have letters only after a NUL, so what remains before it is empty or a single
  // space.
  const std::string blanks[] = {
      "", "   ", "\r\n\t ", "\u00A0\u3000\u2028", std::string("\0abc", 4), std::string(" \0abc", 5)};
  for (const auto& raw : blanks) {
    ScriptedReader reader{{{Kind::text, raw}}};
    EXPECT_EQ(error_of(std::ref(reader)), CLIPBOARD_NO_TEXT_MESSAGE) << raw;
  }
}

TEST(ReadClipboardText, RetriesABusyClipboard) {
  // The text arrives on the third of three tries, so the last permitted try must still count.
  ScriptedReader reader{{{Kind::busy, {}}, {Kind::busy, {}}, {Kind::text, "ok"}}};
  EXPECT_EQ(read_clipboard_text(std::ref(reader), 3, 0s), "ok");
  EXPECT_EQ(reader.calls, 3);
}

TEST(ReadClipboardText, GivesUpAfterTheLastAttemptWithoutWaitingAfterIt) {
  ScriptedReader reader{{{Kind::busy, {}}}};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(std::ref(reader), 25, 10ms), CLIPBOARD_BUSY_MESSAGE);
  EXPECT_EQ(reader.calls, 25);
  // 24 waits of 10 ms lie between the 25 tries.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 240ms);
}

TEST(ReadClipboardText, DoesNotRetryAnOwnerThatDidNotAnswerOrAMissingText) {
  // The second entry would be returned if a retry took place, so both the message and the count
  // would give it away.
  ScriptedReader silent{{{Kind::no_reply, {}}, {Kind::text, "never read"}}};
  EXPECT_EQ(error_of(std::ref(silent)), CLIPBOARD_BUSY_MESSAGE);
  EXPECT_EQ(silent.calls, 1);
  ScriptedReader empty{{{Kind::no_text, {}}, {Kind::text, "never read"}}};
  EXPECT_EQ(error_of(std::ref(empty)), CLIPBOARD_NO_TEXT_MESSAGE);
  EXPECT_EQ(empty.calls, 1);
}

// A text past the reader's limit is said to be too large, never missing.
TEST(ReadClipboardText, ATextTooLargeIsSaidSoWithoutRetries) {
  ScriptedReader large{{{Kind::too_large, {}}, {Kind::text, "never read"}}};
  EXPECT_EQ(error_of(std::ref(large)), CLIPBOARD_TOO_LARGE_MESSAGE);
  EXPECT_EQ(large.calls, 1);
}

TEST(ReadClipboardText, ErrorIsAPelmoraError) {
  ScriptedReader reader{{{Kind::no_text, {}}}};
  EXPECT_THROW(read_clipboard_text(std::ref(reader)), Error);
}

}  // namespace
}  // namespace pelmora
