#include "support/display.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/child_posix.h"
#include "support/support.h"

namespace pelmora::test {

PrivateDisplay::PrivateDisplay() {
  int error = 0;
  // -displayfd 1: Xvfb picks a free display and writes its number to its
  // standard output once it accepts clients. setpriv sets PR_SET_PDEATHSIG
  // in it first: the server goes when the thread that started it goes, so a
  // test that crashes leaves no display behind.
  server_ = platform::Child::spawn(
      {require_tool("setpriv").string(), "--pdeathsig", "KILL", "--", require_tool("Xvfb").string(),
       "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24", "-dpi", "96"},
      {.merge_stderr = false}, error);
  if (!server_) throw std::runtime_error("cannot start Xvfb");
  std::string number;
  pollfd p{server_->out().get(), POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && ::read(server_->out().get(), &c, 1) == 1 && c != '\n') number += c;
  if (number.empty()) throw std::runtime_error("Xvfb did not report its display");
  name_ = ":" + number;
  if (const char* old = std::getenv("DISPLAY")) previous_ = old;
  setenv("DISPLAY", name_.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
  if (previous_)
    setenv("DISPLAY", previous_->c_str(), 1);
  else
    unsetenv("DISPLAY");
  // A clean end removes the server's lock file and socket.
  ::kill(server_->pid(), SIGTERM);
  server_->wait();
}

}  // namespace pelmora::test
