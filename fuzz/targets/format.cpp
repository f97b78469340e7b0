/*
 * Reads the input as consecutive doubles and checks the engine's three formatting functions on
 * each, including the infinities, NaNs and negative numbers that such bytes can form. The helpers
 * describe the accepted shape of a size and of a time, while the target decides when a text must
 * be empty. Absent values are checked once at the end, whatever the input.
 */
#include "engine/format.h"

#include <cmath>
#include <cstring>

#include "fuzz/fuzz.h"
#include "platform/utf8.h"

namespace pelmora::fuzz {
namespace {

bool digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// "{digits} {unit}" for bytes and kilobytes, "{digits}.{digit} {unit}" for
// the larger units.
bool size_text(std::string_view s) {
  const size_t blank = s.find(' ');
  if (blank == std::string_view::npos) return false;
  const std::string_view number = s.substr(0, blank), unit = s.substr(blank + 1);
  if (unit == "Б" || unit == "КБ") return digits(number);
  if (unit != "МБ" && unit != "ГБ" && unit != "ТБ") return false;
  const size_t point = number.find('.');
  // Exactly one digit may follow the point: in "1.5" the point is at 1 and the size is 3.
  return point != std::string_view::npos && digits(number.substr(0, point)) && number.size() == point + 2 &&
         digits(number.substr(point + 1));
}

// "m:ss" or "h:mm:ss".
bool eta_text(std::string_view s) {
  const size_t first = s.find(':'), last = s.rfind(':');
  if (first == std::string_view::npos || !digits(s.substr(0, first))) return false;
  // Two digits must follow the last colon. In "1:02:03" first is 1, last is 4 and the size is 7,
  // so the minutes also have two digits.
  if (s.size() != last + 3 || !digits(s.substr(last + 1))) return false;
  return first == last || (last == first + 3 && digits(s.substr(first + 1, 2)));
}

}  // namespace

void format(Data data) {
  for (size_t at = 0; at + sizeof(double) <= data.size(); at += sizeof(double)) {
    double v;
    // Copying avoids reading a double through a pointer that may not be aligned for it.
    std::memcpy(&v, data.data() + at, sizeof v);
    const std::string bytes = format_bytes(v), speed = format_speed(v), eta = format_eta(v);
    check(platform::is_valid_utf8(bytes) && platform::is_valid_utf8(speed) && platform::is_valid_utf8(eta),
          "a text that is not UTF-8");
    check(bytes.empty() == !(std::isfinite(v) && v > 0), "a size shown or hidden wrongly");
    check(bytes.empty() || size_text(bytes), "a size text of another form");
    check(speed == (bytes.empty() ? "" : bytes + "/с"), "a speed that is not its size per second");
    // Zero is a valid time, though the size check above requires an empty text for it.
    check(eta.empty() == !(std::isfinite(v) && v >= 0 && v < 9.0e18), "a time shown or hidden wrongly");
    check(eta.empty() || eta_text(eta), "a time text of another form");
  }
  check(format_bytes(std::nullopt).empty() && format_speed(std::nullopt).empty() &&
            format_eta(std::nullopt).empty(),
        "an absent value shown");
}

}  // namespace pelmora::fuzz
