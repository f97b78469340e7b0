#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/find_program.h"
#include "platform/open_path.h"
#include "platform/reveal_path.h"
#include "platform/run_capture.h"

namespace pelmora::platform {
namespace {

using namespace std::chrono_literals;

// The session bus's address: the environment's, or the per-user bus socket
// that systemd's user session keeps. Without either the tools would try to
// start a bus of their own, which outlives the call: none is used then.
std::optional<std::string> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
  }
  return std::nullopt;
}

// Whether a file manager on the session bus took the request.
bool show_items(const std::filesystem::path& file) {
  const std::optional<std::string> bus = session_bus_address();
  if (!bus) return false;
  std::optional<std::filesystem::path> tool = find_program("dbus-send", std::filesystem::path());
  if (!tool) tool = find_program("gdbus", std::filesystem::path());
  if (!tool) return false;
  const auto result = run_capture(show_items_argv(*tool, *bus, file_uri(file.string())), 30s);
  return result && !result->timed_out && result->exit_code == 0;
}

}  // namespace

void reveal_in_folder(const std::filesystem::path& file, OpenFailed failed) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) throw Error(ec.message());
  std::thread([absolute, failed = std::move(failed)] {
    if (show_items(absolute)) return;
    try {
      open_with_default_program(absolute.parent_path(), failed);
    } catch (const Error& e) {
      // The caller has moved on: the failure is reported as the opener's.
      if (failed) failed(OpenFailure{e.what(), std::string("xdg-open: ") + e.what()});
    }
  }).detach();
}

}  // namespace pelmora::platform
