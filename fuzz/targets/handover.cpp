/*
 * Checks the message codec in both directions: the raw input is decoded and, if taken, encoded
 * back, then its lines are encoded as texts and decoded again, so input that is dropped as a
 * message still exercises the encoder.
 */
#include "engine/handover.h"

#include "fuzz/fuzz.h"
#include "platform/utf8.h"

namespace pelmora::fuzz {

void handover(Data data) {
  const std::string_view bytes = text_of(data);
  const DecodedHandover decoded = decode_handover(bytes);
  if (decoded.texts) {
    check(decoded.error.empty(), "a reason for a message that was taken");
    for (const std::string& text : *decoded.texts)
      check(platform::is_valid_utf8(text), "a text not in UTF-8");
    check(encode_handover(*decoded.texts) == std::string(bytes), "a message that does not encode back");
  } else {
    check(!decoded.error.empty(), "a message dropped without a reason");
    check(platform::is_valid_utf8(decoded.error), "a reason not in UTF-8");
  }
  // The input's lines as the texts of a start.
  std::vector<std::string> texts;
  // A final newline adds no empty text: "a\n" gives one text, "a\n\n" gives two. Empty input gives
  // none.
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    texts.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (const std::optional<std::string> message = encode_handover(texts)) {
    const DecodedHandover again = decode_handover(*message);
    check(again.texts && again.texts->size() == texts.size(), "a message of its own that does not decode");
    // The lines are raw bytes, so the comparison is with their repaired UTF-8 form.
    for (std::size_t i = 0; i < texts.size(); ++i)
      check((*again.texts)[i] == platform::to_valid_utf8(texts[i]), "a text that changed on the way");
  }
}

}  // namespace pelmora::fuzz
