// Reading JSON that comes from outside: settings.json and yt-dlp's "@@"
// lines.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace pelmora {

// The JSON value that the whole of `text` holds, or a discarded value
// (is_discarded()) when `text` is not one JSON value, surrounded by nothing
// but white space. nlohmann's own reader takes a NUL byte for the end of the
// text and ignores what follows it; here a NUL anywhere makes the text
// invalid, as JSON has no place for one outside strings, nor raw inside them.
nlohmann::json parse_json(std::string_view text);

}  // namespace pelmora
