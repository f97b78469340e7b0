/*
 * Runs argument lists through parse_program_args and compares the action, the window flag, the
 * texts and the error message with a table, then looks for the options in the text of
 * program_usage. The table fixes a reading from left to right: the first help option or unknown
 * option decides the action, and texts gathered before it are dropped.
 */
#include "engine/program_args.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelmora {
namespace {

using Action = ProgramArgs::Action;

TEST(ProgramArgs, Table) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    bool new_window;
    // Kept in the order given, an empty argument included; empty when the action is help or wrong.
    std::vector<std::string> texts;
    // Quotes the whole argument, so "--new-window=1" is reported with its "=1" and not taken as
    // the known option.
    std::string wrong;
  };
  const Case cases[] = {
      {{}, Action::run, false, {}, ""},
      {{"https://example.com/a", "текст со ссылкой example.com/b"},
       Action::run,
       false,
       {"https://example.com/a", "текст со ссылкой example.com/b"},
       ""},
      {{"--new-window", "https://example.com/a"}, Action::run, true, {"https://example.com/a"}, ""},
      {{"https://example.com/a", "--new-window"}, Action::run, true, {"https://example.com/a"}, ""},
      {{"--help"}, Action::help, false, {}, ""},
      {{"https://example.com/a", "-h"}, Action::help, false, {}, ""},
      {{"--help", "--bogus"}, Action::help, false, {}, ""},
      {{"--bogus", "--help"}, Action::wrong, false, {}, "Неизвестный параметр: --bogus"},
      {{"-x"}, Action::wrong, false, {}, "Неизвестный параметр: -x"},
      {{"--new-window=1"}, Action::wrong, false, {}, "Неизвестный параметр: --new-window=1"},
      // "-" alone and everything after "--" are texts.
      {{"-"}, Action::run, false, {"-"}, ""},
      {{"--", "--help", "-x"}, Action::run, false, {"--help", "-x"}, ""},
      {{"--", "--"}, Action::run, false, {"--"}, ""},
      {{""}, Action::run, false, {""}, ""},
  };
  for (const Case& c : cases) {
    // The cases have no names, so a failure is told apart by its printed arguments.
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramArgs parsed = parse_program_args(c.args);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.new_window, c.new_window);
    EXPECT_EQ(parsed.texts, c.texts);
    EXPECT_EQ(parsed.wrong, c.wrong);
  }
}

TEST(ProgramArgs, TheUsageNamesEveryOption) {
  const std::string usage(program_usage());
  EXPECT_TRUE(usage.starts_with("Использование: pelmora"));
  EXPECT_TRUE(usage.ends_with("\n"));
  for (const char* option : {"--new-window", "--help", "-h", "--"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace pelmora
