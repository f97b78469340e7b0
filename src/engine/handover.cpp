/*
 * Writes and reads the handover message, with one set of limits on both sides. Every text carries
 * its byte length, so it may itself contain newlines or colons without escaping. The decoder
 * consumes a shrinking view from the front, and the first field that does not fit drops the whole
 * message.
 */
#include "engine/handover.h"

#include <charconv>

#include "platform/utf8.h"

namespace pelmora {

namespace {

constexpr std::string_view HEADER = "PELMORA-HANDOVER ";

// A decimal number without sign or leading zeros, ended by `end`; advances
// `rest` past the end mark. Nothing when the text is not one.
std::optional<std::size_t> read_number(std::string_view& rest, char end) {
  // Nine digits are more than any limit here; the search stops there.
  const std::size_t stop = rest.substr(0, 10).find(end);
  if (stop == std::string_view::npos || stop == 0) return std::nullopt;
  const std::string_view digits = rest.substr(0, stop);
  // A lone "0" passes, as an empty message and an empty text need it; "07" does not.
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  std::size_t value = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that is no digit and reports success, so "12x" is
  // caught only by the pointer comparison.
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  rest.remove_prefix(stop + 1);
  return value;
}

DecodedHandover dropped(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

std::optional<std::string> encode_handover(const std::vector<std::string>& texts) {
  if (texts.size() > HANDOVER_MAX_TEXTS) return std::nullopt;
  std::string out(HEADER);
  out += std::to_string(HANDOVER_VERSION) + "\n" + std::to_string(texts.size()) + "\n";
  for (const std::string& raw : texts) {
    // Repaired before it is measured: U+FFFD takes three bytes, so the repaired text can be longer
    // than the raw one.
    const std::string text = platform::to_valid_utf8(raw);
    if (text.size() > HANDOVER_LIMIT) return std::nullopt;
    out += std::to_string(text.size()) + ":" + text + "\n";
    if (out.size() > HANDOVER_LIMIT) return std::nullopt;
  }
  return out;
}

DecodedHandover decode_handover(std::string_view bytes) {
  if (bytes.size() > HANDOVER_LIMIT)
    return dropped("сообщение больше " + std::to_string(HANDOVER_LIMIT) + " байт");
  if (!bytes.starts_with(HEADER)) return dropped("не сообщение программы");
  std::string_view rest = bytes.substr(HEADER.size());
  const std::optional<std::size_t> version = read_number(rest, '\n');
  if (!version) return dropped("повреждён заголовок");
  if (*version != HANDOVER_VERSION) return dropped("неизвестная версия " + std::to_string(*version));
  const std::optional<std::size_t> count = read_number(rest, '\n');
  // Checked before the reserve below, so a damaged count cannot demand a huge allocation.
  if (!count || *count > HANDOVER_MAX_TEXTS) return dropped("повреждено число текстов");
  std::vector<std::string> texts;
  texts.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    const std::optional<std::size_t> length = read_number(rest, ':');
    // The length must leave room for the closing newline: with "abc\n" left, 3 fits and 4 does
    // not. The size test comes first because it guards the index.
    if (!length || *length >= rest.size() || rest[*length] != '\n')
      return dropped("повреждён текст " + std::to_string(i + 1));
    const std::string_view text = rest.substr(0, *length);
    if (!platform::is_valid_utf8(text)) return dropped("текст " + std::to_string(i + 1) + " не в UTF-8");
    texts.emplace_back(text);
    rest.remove_prefix(*length + 1);
  }
  if (!rest.empty()) return dropped("лишние байты в конце");
  return {std::move(texts), {}};
}

}  // namespace pelmora
