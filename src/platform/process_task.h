// An outside program run in the background: every output line handed to a
// callback as soon as it is complete, then the exit code; the whole process
// tree can be stopped at any moment.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::platform {

// Exit code of a program that could not be started at all.
inline constexpr std::int64_t START_FAILED = -1;

// The longest line a task delivers, in bytes, its LINE_CUT_MARK not counted.
// A child may print without line breaks for ever (a binary dumped on its
// standard output): the first MAX_LINE_BYTES bytes of such a line are
// delivered, cut at a character boundary and followed by LINE_CUT_MARK, and
// the rest up to its LF is dropped.
inline constexpr std::size_t MAX_LINE_BYTES = std::size_t{1} << 20;
inline constexpr std::string_view LINE_CUT_MARK = " [\u2026]";

// Back-pressure limits (see ProcessTask::limit_queue): how many delivered
// lines, and how many bytes of them, may wait in the consumer's queue.
inline constexpr std::size_t MAX_QUEUED_LINES = 10000;
inline constexpr std::size_t MAX_QUEUED_BYTES = std::size_t{16} << 20;

// One run of an outside program.
//
// The child is started without a console window, with its standard input
// from the null device and its standard output and error merged into one
// pipe. Its output is split into lines at LF, decoded as UTF-8 (every invalid
// sequence becomes U+FFFD), stripped of trailing CR and LF and handed to
// `on_line`; a last piece without LF is delivered too, and a line longer than
// MAX_LINE_BYTES is cut there. Then `on_exit` gets the exit code: the child's
// exit status as an unsigned 32-bit number (on POSIX, 128 + the signal number
// for a child ended by a signal), or START_FAILED after the one line
// "ERROR: не удалось запустить {program}: {error}" when the program cannot be
// started. Memory stays bounded however much the child prints (see
// MAX_LINE_BYTES and limit_queue).
//
// Lifetime: tasks live in std::shared_ptr (see create). The reader thread
// that start() launches is detached and holds its own reference, so the task
// stays valid for it however its owner lets go; the thread does not keep the
// program alive at exit. The callbacks and everything they capture live as
// long as the task.
//
// Thread safety: start() is called once, by the owner. stop(), stopped() and
// wait() may be called from any thread, at any moment, any number of times.
// on_line and on_exit run only on the reader thread, never on a caller's
// thread; on_exit runs exactly once, last. Callbacks must not throw (an
// exception escaping one ends the program) and must not call wait() on their
// own task.
class ProcessTask : public std::enable_shared_from_this<ProcessTask> {
 public:
  using LineCallback = std::function<void(const std::string& line)>;
  using ExitCallback = std::function<void(std::int64_t code)>;

  // Creates a task; starts nothing. `command` is the program path followed by
  // its arguments.
  static std::shared_ptr<ProcessTask> create(std::vector<std::string> command, LineCallback on_line,
                                             ExitCallback on_exit);

  ~ProcessTask();
  ProcessTask(const ProcessTask&) = delete;
  ProcessTask& operator=(const ProcessTask&) = delete;

  const std::vector<std::string>& command() const { return command_; }

  // Starts the reader thread, which starts the child. A second call does
  // nothing.
  void start();

  // Marks the task stopped and ends the child's whole process tree if the
  // child is running; returns once that has been done. A stop that comes
  // before the child exists ends it right after it starts. After the child
  // has ended it only marks the task.
  void stop();

  // Whether stop() was called. Only ever changes from false to true.
  bool stopped() const { return stopped_.load(std::memory_order_seq_cst); }

  // Blocks until all output has been delivered and on_exit has returned, or
  // until `timeout` has passed, whichever comes first.
  void wait(std::chrono::milliseconds timeout);

  // Back-pressure, for a consumer that queues the lines for another thread
  // (the event pump), so that a child printing faster than that thread takes
  // its lines cannot fill the memory. Off unless limit_queue() is called,
  // before start().
  //
  // The reader counts every line it has handed to on_line as queued. The
  // consumer tells the task, after every take that removed lines of this
  // task from its queue, how many of them are still there: queued(count).
  // Its queue keeps the order of one producer, so these are the last `count`
  // lines delivered, whose sizes the reader knows. Before it hands over the
  // next line, the reader waits while MAX_QUEUED_LINES lines, or lines of
  // MAX_QUEUED_BYTES bytes or more, are queued; it reads nothing meanwhile,
  // so the child blocks on its full pipe. A stopped task never waits: what is
  // left of the output of its ended child is delivered at once.
  //
  // The bound is exact when the consumer counts and reports under the lock
  // that its posts take (queued() never calls back into the consumer, and
  // on_line is never called under the task's own lock). A count taken after
  // that lock is let go misses the lines posted in between, and the queue
  // may grow past the limit by that many lines until the next report.
  //
  // A consumer that limits the queue and then never reports stalls the task
  // for good after MAX_QUEUED_LINES lines; the stop ends it as usual.
  void limit_queue();
  // Any thread; any number of times.
  void queued(std::size_t lines);

 private:
  struct Native;  // the platform's handle of a started child
  struct NativeDeleter {
    void operator()(Native* child) const;
  };
  using NativePtr = std::unique_ptr<Native, NativeDeleter>;

  ProcessTask(std::vector<std::string> command, LineCallback on_line, ExitCallback on_exit);

  // The reader thread's body (one per platform): start the child, publish it,
  // deliver its lines and its exit code.
  void run();
  // Ends the child's process tree unless the child has already exited.
  static void end_tree(Native& child);
  // Publishes a started child for stop(), then ends it if a stop came first.
  // The child stays owned by the task until the task goes, so stop() never
  // sees it destroyed.
  void publish(NativePtr child);
  // Hands one line to on_line, after waiting for room in the consumer's
  // queue when the queue is limited.
  void deliver(const std::string& line);
  void finish(std::int64_t code);

  const std::vector<std::string> command_;
  const LineCallback on_line_;
  const ExitCallback on_exit_;

  // stop() writes stopped_ before it reads process_; the reader writes
  // process_ before it reads stopped_. Both sequentially consistent, so that
  // at least one side sees the other's write and the child is always ended.
  std::atomic<bool> stopped_{false};
  std::atomic<Native*> process_{nullptr};
  NativePtr owned_;  // written once by the reader before process_ is published

  std::atomic<bool> started_{false};

  // Back-pressure: the sizes of the delivered lines that the consumer may
  // still hold, oldest first, and their sum.
  bool limited_ = false;  // written before start()
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<std::size_t> queued_sizes_;  // guarded by queue_mutex_
  std::size_t queued_bytes_ = 0;          // guarded by queue_mutex_

  std::mutex done_mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;  // guarded by done_mutex_
};

// Turns a byte stream into lines as ProcessTask delivers them: split at LF,
// decoded as UTF-8 with U+FFFD for invalid sequences, trailing CR and LF
// removed, a line of more than MAX_LINE_BYTES bytes (its CR counted) cut and
// marked, the rest of it dropped. Holds at most MAX_LINE_BYTES bytes of a
// line. Not thread-safe; exposed for the tests.
class LineSplitter {
 public:
  explicit LineSplitter(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}
  void feed(std::string_view bytes);
  // Delivers the last piece when it did not end with LF.
  void finish();

 private:
  void emit(std::string_view piece);
  void emit_cut();
  std::function<void(const std::string&)> sink_;
  std::string pending_;
  bool dropping_ = false;  // skipping the rest of a cut line up to its LF
};

// The signal that ended a child, read from the exit code that on_exit
// received: on POSIX 128 + the signal number, for the numbers signals have
// (1 to 64). The outside programs never exit with such a status of their own
// accord, so a code in that range means that the child was ended from
// outside. Absent for any other code, and always on Windows, where a process
// ended by another gets whatever exit code that one chose.
std::optional<int> exit_signal(std::int64_t code);

// The one line a task delivers when its program cannot be started; `error` is
// the system's text of the failure, such as "[Errno 2] No such file or
// directory".
std::string start_failure_line(const std::string& program, const std::string& error);

}  // namespace pelmora::platform
