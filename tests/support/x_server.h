// An X server of a test program's own, for tests that use state shared by
// every client of a display (the selections above all) and must not meet the
// tests that CTest runs beside them on the common virtual display.
#pragma once

#include <memory>
#include <string>

namespace pelmora::platform {
class Child;
}

namespace pelmora::test {

// Xvfb on a free display number, 24 bits deep, 96 dpi, no TCP; stopped when
// the object goes. Throws std::runtime_error when it does not come up.
class PrivateXServer {
 public:
  PrivateXServer();
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":{number}", for DISPLAY.
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<platform::Child> server_;
  std::string display_;
};

}  // namespace pelmora::test
