// Windows command lines from argument vectors.
#pragma once

#include <string>
#include <vector>

namespace pelmora::platform {

// Joins `args` into one Windows command line by the quoting rules of the
// Microsoft C runtime, so that the started program's argv is `args` again:
// an argument that is empty or holds blanks or tabs is put in double quotes;
// a double quote inside an argument is written as a backslash and the quote,
// with the backslashes right before it doubled; backslashes at the end of a
// quoted argument are doubled. Arguments are separated by one blank.
// Platform-neutral text work, so that it is tested everywhere.
std::string windows_command_line(const std::vector<std::string>& args);

}  // namespace pelmora::platform
