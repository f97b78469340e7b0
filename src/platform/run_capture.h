// Running a program to its end with its output captured: the synchronous
// helper behind probes such as "yt-dlp --version" and the cover converter.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::platform {

struct CaptureResult {
  int exit_code = 0;       // exit status; 128 + the signal for a child ended by a signal (POSIX)
  bool timed_out = false;  // the limit passed and the process tree was killed
  std::string out;         // standard output, raw bytes
  std::string err;         // standard error, raw bytes
};

// Runs `command` (program path, then its arguments) without a console window,
// writes `input` to its standard input (the null device when nullopt) and
// captures standard output and standard error separately. When `limit` passes
// before the program has ended and closed its output, its whole process tree
// is killed, timed_out is set, and what was captured so far is returned.
// Returns nullopt when the program cannot be started.
//
// Blocks the calling thread; safe to call from any number of threads at once.
std::optional<CaptureResult> run_capture(const std::vector<std::string>& command,
                                         std::chrono::milliseconds limit,
                                         const std::optional<std::string>& input = std::nullopt);

}  // namespace pelmora::platform
