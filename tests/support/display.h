// A private virtual X display, for tests that read pixels back from the
// screen: windows of other tests running at the same time cannot cover theirs.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pelmora::platform {
class Child;
}

namespace pelmora::test {

// Starts Xvfb (1280x800, 24 bits, 96 dpi) on a free display number and points
// DISPLAY at it, so Tk interpreters and programs started afterwards draw
// there. The destructor puts DISPLAY back and stops the server. Throws
// std::runtime_error when Xvfb cannot start.
class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  const std::string& name() const { return name_; }  // ":N"

 private:
  std::unique_ptr<platform::Child> server_;
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace pelmora::test
