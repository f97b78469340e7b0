/*
 * Feeds fuzz input to a single Progress, line by line, and checks after each line that its visible
 * state stays sound: texts in valid UTF-8, and a fraction within 0 to 1 that neither falls nor
 * disappears.
 */
#include "engine/progress.h"

#include "fuzz/fuzz.h"
#include "platform/utf8.h"

namespace pelmora::fuzz {

void progress(Data data) {
  const std::string_view text = text_of(data);
  Progress p{std::string(TOKEN)};
  std::optional<double> last;
  // The <= also feeds the empty piece after a final newline: "a\n" gives "a", then "".
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::optional<std::string> logged = p.feed(text.substr(start, end - start));
    start = end + 1;
    if (logged) check(platform::is_valid_utf8(*logged), "the log text is not UTF-8");
    if (last) check(p.fraction.has_value(), "the fraction went away");
    if (p.fraction) {
      check(*p.fraction >= 0 && *p.fraction <= 1, "the fraction left 0 to 1");
      check(!last || *p.fraction >= *last, "the fraction went down");
      last = p.fraction;
    }
    for (const std::string& error : p.errors) check(platform::is_valid_utf8(error), "an error is not UTF-8");
    for (const std::string& file : p.files) check(platform::is_valid_utf8(file), "a file name is not UTF-8");
  }
}

}  // namespace pelmora::fuzz
