// A D-Bus session of its own for one test: dbus-run-session running a
// Python stand-in service (POSIX only).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/child_posix.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace pelmora::test {

// Starts `script` under dbus-run-session as
//   python3 SCRIPT RECORD READY ARG
// The script records the calls it gets in RECORD, and once it has taken its
// names writes the bus's address into READY (through a rename, so that the
// file appears whole). DBUS_SESSION_BUS_ADDRESS names the bus while this
// object lives; the bus and the service go with it.
class BusService {
 public:
  BusService(std::string_view script, const std::string& arg) {
    using namespace std::chrono_literals;
    write_file(dir_ / "service.py", std::string(script));
    int error = 0;
    child_ = platform::Child::spawn(
        {require_tool("dbus-run-session").string(), "--", "/usr/bin/python3", (dir_ / "service.py").string(),
         record().string(), (dir_ / "ready").string(), arg},
        {}, error);
    if (!child_) throw std::runtime_error("cannot start dbus-run-session");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(dir_ / "ready")) {
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("the private bus did not start");
      std::this_thread::sleep_for(20ms);
    }
    env_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", read_file(dir_ / "ready"));
  }
  ~BusService() {
    env_.reset();
    child_->kill_tree();
    child_->wait();
  }
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  // The calls the service recorded.
  std::filesystem::path record() const { return dir_ / "calls"; }

 private:
  TempDir dir_;
  std::unique_ptr<platform::Child> child_;
  std::unique_ptr<ScopedEnv> env_;
};

}  // namespace pelmora::test
