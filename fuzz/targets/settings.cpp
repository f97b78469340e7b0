/*
 * Reads fuzz input as settings text and checks that the result is usable whatever the input was:
 * values from their ranges and known sets, and a folder. It then saves the settings and reads them
 * back, which must lose nothing.
 */
#include "engine/settings.h"

#include <algorithm>

#include "fuzz/fuzz.h"
#include "platform/utf8.h"

namespace pelmora::fuzz {

void settings(Data data) {
  const std::string_view input = text_of(data);
  const Settings first = settings_from_text(input);
  // JSON has no place for a NUL: such a text is as good as none.
  if (input.find('\0') != std::string_view::npos)
    check(first == settings_from_text(""), "a text with a NUL read as settings");
  const Options& o = first.options;
  check(first.parallel >= 1 && first.parallel <= MAX_PARALLEL, "parallel out of range");
  check(o.quality == "best" ||
            std::find(VIDEO_HEIGHTS.begin(), VIDEO_HEIGHTS.end(), o.quality) != VIDEO_HEIGHTS.end() ||
            std::find(AUDIO_QUALITIES.begin(), AUDIO_QUALITIES.end(), o.quality) != AUDIO_QUALITIES.end(),
        "an unknown quality");
  check(o.container == "mp4" || o.container == "mkv", "an unknown container");
  check(!o.folder.empty(), "no folder");
  const std::string text = settings_text(first);
  check(platform::is_valid_utf8(text), "the saved text is not UTF-8");
  const Settings second = settings_from_text(text);
  check(second == first, "the settings changed on their way through the file");
  // The check before compares values, this one bytes: saving what was just loaded has to reproduce
  // the file exactly.
  check(settings_text(second) == text, "the saved text changed on its second way");
}

}  // namespace pelmora::fuzz
