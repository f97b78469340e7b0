/*
 * Builds the line in one pass, holding back each run of backslashes until what follows shows
 * whether it must be doubled.
 */
#include "platform/command_line.h"

namespace pelmora::platform {

std::string windows_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += ' ';
    const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    if (quote) line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
      } else if (c == '"') {
        // One backslash before a quote becomes three: two for the run, one for the quote.
        line.append(backslashes * 2, '\\');
        backslashes = 0;
        line += "\\\"";
      } else {
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
      }
    }
    line.append(backslashes, '\\');
    if (quote) {
      // The second copy of the trailing run; without it the closing quote would be read as
      // escaped.
      line.append(backslashes, '\\');
      line += '"';
    }
  }
  return line;
}

}  // namespace pelmora::platform
