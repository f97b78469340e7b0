// The message in which a second start of the program hands its links to the
// program already running for the same user and data folder.
//
// The format is small and versioned, so that a newer program can still tell
// an older one's message from damage:
//
//   "PELMORA-HANDOVER 1\n"         the header: the format's name and version
//   "{count}\n"                    the number of texts, in decimal
//   "{length}:{bytes}\n"           per text: its length in bytes, in decimal,
//                                  then the text itself (valid UTF-8)
//
// Numbers have no sign and no leading zeros. Nothing may follow the last
// text. The texts are what the second start was given (its arguments): each
// is treated as text pasted into the link field, so any text that contains
// links serves. A message without texts only brings the window to the front.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

inline constexpr int HANDOVER_VERSION = 1;
// The largest message either side handles; a larger one is dropped whole.
inline constexpr std::size_t HANDOVER_LIMIT = 1 << 20;
// The most texts one message may carry.
inline constexpr std::size_t HANDOVER_MAX_TEXTS = 10000;

// `texts` in the format above. Bytes that are not valid UTF-8 become U+FFFD.
// Returns nothing when the message would exceed HANDOVER_LIMIT or carry more
// than HANDOVER_MAX_TEXTS texts.
std::optional<std::string> encode_handover(const std::vector<std::string>& texts);

// What decode_handover made of a message.
struct DecodedHandover {
  std::optional<std::vector<std::string>> texts;  // absent: the message is dropped
  std::string error;                              // why it was dropped, in Russian, for the log
};

// Reads a message in the format above. Anything else (another format, another
// version, a damaged or truncated message, one larger than HANDOVER_LIMIT,
// a text that is not valid UTF-8) is dropped with the reason.
DecodedHandover decode_handover(std::string_view bytes);

}  // namespace pelmora
