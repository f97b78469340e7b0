// A second program that a Windows test talks to through pipes.
#pragma once

#include <string>
#include <vector>

#include "platform/wide_win32.h"

namespace pelmora::test {

// Starts argv[0] (a path) with pipes on its standard input and output; its
// standard error goes where the test's goes. The program is killed, if it has
// not ended, when the object goes. Throws std::runtime_error when it cannot be
// started. Not thread-safe.
class HelperProcess {
 public:
  explicit HelperProcess(const std::vector<std::string>& argv);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // The next line of its output without the line end; empty once it has
  // closed its output.
  std::string read_line();
  // Ends its standard input.
  void close_input();
  // Waits for it to end and returns its exit code.
  int wait();

 private:
  platform::UniqueHandle process_, in_, out_;
};

}  // namespace pelmora::test
