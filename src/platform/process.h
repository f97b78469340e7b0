// Child processes: the background runner of a download and a synchronous
// "run, capture, time limit, kill on time-out" helper. Both start programs
// from an argv vector (never a shell string), without a console window, with
// standard input from the null device unless input bytes are given.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::platform {

// Result of run_capture.
struct CaptureResult {
  int exit_code = 0;       // exit status; on POSIX 128 + signal for a killed child
  bool timed_out = false;  // the limit passed and the process tree was killed
  std::string out;         // standard output, raw bytes
  std::string err;         // standard error, raw bytes
};

// Runs `command` (program path, then its arguments) to its end, writing
// `input` to its standard input (the null device when nullopt), capturing
// standard output and standard error separately. When `limit` passes, the
// whole process tree is killed and timed_out is set. Returns nullopt when the
// program cannot be started. Blocks; safe to call from any thread.
std::optional<CaptureResult> run_capture(const std::vector<std::string>& command,
                                         std::chrono::milliseconds limit,
                                         const std::optional<std::string>& input = std::nullopt);

}  // namespace pelmora::platform
