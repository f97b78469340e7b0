/*
 * Runs a child with a thread for each of its streams, since the pipe calls block. The threads
 * count themselves off through done() while the caller waits for the count to reach zero or for
 * the limit, which kills the tree. All threads are joined before the exit code is read.
 */
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/child_win32.h"
#include "platform/run_capture.h"

namespace pelmora::platform {

std::optional<CaptureResult> run_capture(const std::vector<std::string>& command,
                                         std::chrono::milliseconds limit,
                                         const std::optional<std::string>& input) {
  DWORD error = 0;
  // The job object ends the whole tree at the limit without an outside program.
  auto child =
      Child::spawn(command, {.stdin_pipe = input.has_value(), .merge_stderr = false, .job = true}, error);
  if (!child) return std::nullopt;

  // Anonymous pipes cannot be polled: one thread per stream, and this thread
  // waits for them with the deadline.
  CaptureResult result;
  std::mutex mutex;
  std::condition_variable cv;
  int open = input ? 3 : 2;
  auto done = [&] {
    {
      std::lock_guard lock(mutex);
      --open;
    }
    cv.notify_all();
  };
  auto reader = [&](UniqueHandle& h, std::string& out) {
    read_all(h.get(), [&](std::string_view bytes) { out.append(bytes); });
    h.reset();
    done();
  };
  std::thread out_thread(reader, std::ref(child->out()), std::ref(result.out));
  std::thread err_thread(reader, std::ref(child->err()), std::ref(result.err));
  std::thread in_thread;
  if (input) {
    in_thread = std::thread([&] {
      size_t written = 0;
      while (written < input->size()) {
        // At most 64 KiB a call, so the size fits a DWORD: 150000 bytes go as 65536, 65536 and
        // 18928.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(input->size() - written, 1 << 16));
        DWORD n = 0;
        if (!WriteFile(child->in().get(), input->data() + written, chunk, &n, nullptr)) break;
        written += n;
      }
      child->in().reset();
      done();
    });
  }
  {
    std::unique_lock lock(mutex);
    if (!cv.wait_for(lock, limit, [&] { return open == 0; })) {
      // Unlocked first, because done() needs the mutex when the kill makes the threads finish.
      lock.unlock();
      result.timed_out = true;
      child->kill_tree();
    }
  }
  // The threads write into result and use locals by reference, so they must end before this
  // function returns.
  out_thread.join();
  err_thread.join();
  if (in_thread.joinable()) in_thread.join();
  result.exit_code = static_cast<int>(child->wait());
  return result;
}

}  // namespace pelmora::platform
