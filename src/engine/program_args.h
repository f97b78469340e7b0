// The program's command line: links (or any text with links) to add, and
// the few options.
//
//   pelmora [--new-window] [--] [ТЕКСТ_ИЛИ_ССЫЛКА…]
//   pelmora --help
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

struct ProgramArgs {
  enum class Action {
    run,   // start (or hand over to the running program)
    help,  // print the usage to standard output, exit 0
    wrong  // print `wrong` and the usage to standard error, exit 2
  };
  Action action = Action::run;
  // --new-window: a program of its own even when one is running.
  bool new_window = false;
  // The arguments that are not options, in order: each is read as pasted
  // text.
  std::vector<std::string> texts;
  // Action::wrong: what was wrong, one line in Russian.
  std::string wrong;
};

// Reads the arguments after the program's name. "--help" and "-h" ask for the
// usage; "--new-window" asks for a program of its own; "--" ends the options,
// so that a text beginning with "-" can follow. Any other argument beginning
// with "-" (but "-" itself) is an unknown option.
ProgramArgs parse_program_args(const std::vector<std::string>& args);

// The usage text, in Russian, ending with a line end.
std::string_view program_usage();

// The exit status after a wrong command line.
inline constexpr int EXIT_USAGE = 2;

}  // namespace pelmora
