// ProcessTask with real children: small shell scripts that show each case.
#include "platform/process_task.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "support/poll.h"
#include "support/sanitizers.h"
#include "support/support.h"

namespace pelmora::platform {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::write_file;

// Limit for waits that only guard against a hang; never reached when the
// code works.
constexpr auto HANG = 60s;

// What the callbacks of one task saw.
struct Record {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> lines;
  std::vector<std::int64_t> exits;
  std::set<std::thread::id> threads;
  bool line_after_exit = false;

  bool wait_for_line(const std::string& line) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, HANG, [&] {
      return std::find(lines.begin(), lines.end(), line) != lines.end() || !exits.empty();
    }) && std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

std::shared_ptr<ProcessTask> make_task(std::vector<std::string> command, const std::shared_ptr<Record>& r) {
  return ProcessTask::create(
      std::move(command),
      [r](const std::string& line) {
        std::lock_guard lock(r->mutex);
        r->line_after_exit |= !r->exits.empty();
        r->lines.push_back(line);
        r->threads.insert(std::this_thread::get_id());
        r->cv.notify_all();
      },
      [r](std::int64_t code) {
        std::lock_guard lock(r->mutex);
        r->exits.push_back(code);
        r->threads.insert(std::this_thread::get_id());
        r->cv.notify_all();
      });
}

std::vector<std::string> sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

// A file of /proc, or nothing when its process has gone meanwhile.
std::string read_proc(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// A direct child of this process (zombies included).
struct ChildProcess {
  pid_t pid;
  char state;   // 'Z' for a zombie
  bool leader;  // leads its own process group, as a task's child does (grandchildren do not)
};

std::vector<ChildProcess> children() {
  std::vector<ChildProcess> result;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return result;
  while (dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    std::istringstream in(read_proc(std::string("/proc/self/task/") + e->d_name + "/children"));
    for (pid_t pid; in >> pid;) {
      // Fields after the parenthesised name: state, ppid, pgrp.
      const std::string stat = read_proc("/proc/" + std::to_string(pid) + "/stat");
      const auto close = stat.rfind(')');
      char state = 0;
      long ppid = 0, pgrp = 0;
      std::istringstream(close == std::string::npos ? "" : stat.substr(close + 1)) >> state >> ppid >> pgrp;
      result.push_back({pid, state, pgrp == pid});
    }
  }
  closedir(tasks);
  return result;
}

// Whether no process that the tasks started is alive. This process is a
// child subreaper (see the fixture), so every descendant that outlived its
// parent became its direct child: once the tasks have reaped their own
// children, a live child here is a survivor of a stopped tree. SIGKILL takes
// effect asynchronously, so a process still on its way out is waited for
// (the bound is only against a hang).
bool tree_gone() {
  return test::poll_until(
      [] {
        const auto now = children();
        return std::all_of(now.begin(), now.end(), [](const ChildProcess& c) { return c.state == 'Z'; });
      },
      5s);
}

class ProcessTaskTest : public ::testing::Test {
 protected:
  // Orphaned grandchildren come to this process rather than to an init that
  // may never reap them, so the tests can see and reap them.
  static void SetUpTestSuite() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

  // Fails on a task's own child left behind (running or a zombie never
  // reaped) and on any survivor, then reaps the orphaned grandchildren that
  // a stop killed (and kills survivors, so that one failure stays one).
  static void expect_no_child_left_but_orphans() {
    EXPECT_TRUE(tree_gone()) << "a started process is still alive";
    for (const ChildProcess& c : children()) {
      EXPECT_FALSE(c.leader) << "a task's child " << c.pid << " was left behind";
      if (c.state != 'Z') kill(c.pid, SIGKILL);
      waitpid(c.pid, nullptr, 0);
    }
  }
  void TearDown() override { expect_no_child_left_but_orphans(); }
};

TEST_F(ProcessTaskTest, DeliversLinesAsTheyAreWrittenThenTheExitCode) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> lines;
    std::int64_t code;
  };
  const Case cases[] = {
      {"cr cr lf", R"(printf 'abc\r\r\n')", {"abc"}, 0},
      {"no final lf", R"(printf 'one\ntwo')", {"one", "two"}, 0},
      {"empty lines kept", R"(printf '\n\nx\n')", {"", "", "x"}, 0},
      {"no output", "exit 0", {}, 0},
      {"cr inside kept", R"(printf 'a\rb\n')", {"a\rb"}, 0},
      {"invalid utf-8", R"(printf 'x\377y\303(z\342\202\n')", {"x\uFFFDy\uFFFD(z\uFFFD"}, 0},
      {"cyrillic", R"(printf '\320\277\321\200\320\270\320\262\320\265\321\202\n')", {"привет"}, 0},
      {"stderr merged in order", R"(echo out; echo err >&2; echo out2)", {"out", "err", "out2"}, 0},
      {"exit status", "echo bye; exit 3", {"bye"}, 3},
      {"high exit status", "exit 255", {}, 255},
      {"killed by a signal", "kill -TERM $$", {}, 128 + SIGTERM},
      {"input is the null device", "cat; echo eof", {"eof"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = std::make_shared<Record>();
    auto task = make_task(sh(c.script), r);
    task->start();
    task->wait(HANG);
    std::lock_guard lock(r->mutex);
    EXPECT_EQ(r->lines, c.lines);
    ASSERT_EQ(r->exits.size(), 1u);
    EXPECT_EQ(r->exits[0], c.code);
    EXPECT_FALSE(r->line_after_exit);
    EXPECT_FALSE(task->stopped());
  }
}

TEST_F(ProcessTaskTest, CallbacksRunOnTheReaderThreadOnly) {
  auto r = std::make_shared<Record>();
  auto task = make_task(sh("echo a; echo b"), r);
  task->start();
  task->wait(HANG);
  std::lock_guard lock(r->mutex);
  ASSERT_EQ(r->exits.size(), 1u);
  ASSERT_EQ(r->threads.size(), 1u);
  EXPECT_NE(*r->threads.begin(), std::this_thread::get_id());
}

TEST_F(ProcessTaskTest, LongOutputArrivesWhole) {
  auto r = std::make_shared<Record>();
  // 20000 lines of 100 bytes: many pipe buffers, lines split across reads.
  auto task = make_task(sh("i=0; while [ $i -lt 20000 ]; do printf '%099d\\n' $i; i=$((i+1)); done"), r);
  task->start();
  task->wait(HANG);
  std::lock_guard lock(r->mutex);
  ASSERT_EQ(r->lines.size(), 20000u);
  EXPECT_EQ(r->lines[12345], std::string(94, '0') + "12345");
  EXPECT_EQ(r->exits, std::vector<std::int64_t>{0});
}

TEST_F(ProcessTaskTest, AProgramThatDoesNotExistGivesOneLineAndMinusOne) {
  TempDir dir;
  write_file(dir / "not-executable", "#!/bin/sh\necho hi\n");
  struct Case {
    std::string program, error;
  };
  const Case cases[] = {
      {(dir / "missing").string(), "[Errno 2] No such file or directory"},
      {"pelmora-no-such-program", "[Errno 2] No such file or directory"},
      {(dir / "not-executable").string(), "[Errno 13] Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto r = std::make_shared<Record>();
    auto task = make_task({c.program, "--version"}, r);
    task->start();
    task->wait(HANG);
    std::lock_guard lock(r->mutex);
    EXPECT_EQ(r->lines,
              std::vector<std::string>{"ERROR: не удалось запустить " + c.program + ": " + c.error});
    EXPECT_EQ(r->exits, std::vector<std::int64_t>{START_FAILED});
  }
  // Stopping a task that never had a child only marks it.
  auto r = std::make_shared<Record>();
  auto task = make_task({(dir / "missing").string()}, r);
  task->start();
  task->wait(HANG);
  task->stop();
  EXPECT_TRUE(task->stopped());
  EXPECT_EQ(r->exits.size(), 1u);
}

TEST_F(ProcessTaskTest, StopEndsTheWholeTreeEvenWhenTermIsIgnored) {
  struct Case {
    const char* name;
    std::string script;
    bool parent_exits;
  };
  // The grandchild would outlive its parent: it is started in the background
  // and holds no pipe end, so nothing but the stop can end it.
  const Case cases[] = {
      {"grandchild", "sleep 300 >/dev/null 2>&1 & echo started; sleep 300", false},
      {"term ignored",
       "trap '' TERM; sh -c 'trap \"\" TERM; sleep 300' >/dev/null 2>&1 & echo started; sleep 300", false},
      {"parent gone, grandchild holds the pipe", "sleep 300 & echo started; exit 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = std::make_shared<Record>();
    auto task = make_task(sh(c.script), r);
    task->start();
    EXPECT_TRUE(r->wait_for_line("started"));
    if (c.parent_exits) {
      // The parent has exited (a zombie, not reaped while its output is
      // open) before the stop comes.
      for (int i = 0; i < 1000; ++i) {
        const auto now = children();
        if (std::any_of(now.begin(), now.end(),
                        [](const ChildProcess& p) { return p.leader && p.state == 'Z'; }))
          break;
        std::this_thread::sleep_for(5ms);
      }
    }
    task->stop();
    task->wait(HANG);
    EXPECT_TRUE(task->stopped());
    EXPECT_TRUE(tree_gone()) << "a process of the tree outlived the stop";
    std::lock_guard lock(r->mutex);
    ASSERT_EQ(r->exits.size(), 1u);
    // The parent that had already exited keeps its own status.
    if (c.parent_exits)
      EXPECT_EQ(r->exits[0], 0);
    else
      EXPECT_EQ(r->exits[0], 128 + SIGKILL);
  }
}

TEST_F(ProcessTaskTest, StopAtEveryStageEndsTheChildAndExitsOnce) {
  const std::string script = "sleep 300 >/dev/null & echo started; wait";
  enum Stage { BEFORE_START, RIGHT_AFTER_START, WHILE_RUNNING, TWICE_FROM_TWO_THREADS };
  for (Stage stage : {BEFORE_START, RIGHT_AFTER_START, WHILE_RUNNING, TWICE_FROM_TWO_THREADS}) {
    SCOPED_TRACE(stage);
    auto r = std::make_shared<Record>();
    auto task = make_task(sh(script), r);
    if (stage == BEFORE_START) task->stop();
    task->start();
    if (stage == RIGHT_AFTER_START) task->stop();
    if (stage == WHILE_RUNNING) {
      ASSERT_TRUE(r->wait_for_line("started"));
      task->stop();
    }
    if (stage == TWICE_FROM_TWO_THREADS) {
      ASSERT_TRUE(r->wait_for_line("started"));
      std::thread other([task] { task->stop(); });
      task->stop();
      other.join();
    }
    task->wait(HANG);
    EXPECT_TRUE(task->stopped());
    EXPECT_TRUE(tree_gone());
    std::lock_guard lock(r->mutex);
    EXPECT_EQ(r->exits, std::vector<std::int64_t>{128 + SIGKILL});
  }
}

TEST_F(ProcessTaskTest, StopAfterTheExitOnlyMarksTheTask) {
  auto r = std::make_shared<Record>();
  auto task = make_task(sh("echo done; exit 4"), r);
  task->start();
  task->wait(HANG);
  task->stop();
  task->stop();
  EXPECT_TRUE(task->stopped());
  std::lock_guard lock(r->mutex);
  EXPECT_EQ(r->lines, std::vector<std::string>{"done"});
  EXPECT_EQ(r->exits, std::vector<std::int64_t>{4});
}

TEST_F(ProcessTaskTest, WaitReturnsAtItsLimitWhileTheChildRuns) {
  auto r = std::make_shared<Record>();
  auto task = make_task(sh("echo started; sleep 300"), r);
  task->start();
  ASSERT_TRUE(r->wait_for_line("started"));
  task->wait(50ms);
  {
    std::lock_guard lock(r->mutex);
    EXPECT_TRUE(r->exits.empty());
  }
  task->stop();
  task->wait(HANG);
  std::lock_guard lock(r->mutex);
  EXPECT_EQ(r->exits.size(), 1u);
}

TEST_F(ProcessTaskTest, TheTaskOutlivesItsOwnerForItsReaderThread) {
  auto r = std::make_shared<Record>();
  std::weak_ptr<ProcessTask> weak;
  {
    auto task = make_task(sh("echo started; read x <&0; echo after"), r);
    weak = task;
    task->start();
  }  // the owner lets go while the child runs
  {
    std::unique_lock lock(r->mutex);
    ASSERT_TRUE(r->cv.wait_for(lock, HANG, [&] { return !r->exits.empty(); }));
    EXPECT_EQ(r->lines, (std::vector<std::string>{"started", "after"}));
  }
  // Once the reader thread is done, the task goes.
  for (int i = 0; i < 1000 && !weak.expired(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(weak.expired());
}

// Stops at every phase of a run: before the start, before the first line,
// while the output flows, and when the child has printed its last line and
// exits by itself, so that the stop races the natural exit and its reaping.
// Whatever the phase, there is exactly one exit, no line after it, the lines
// that arrived are the child's in order, and no process stays behind. The
// test reports how many stops hit each phase.
TEST_F(ProcessTaskTest, StopsInEveryPhaseOfARunGiveExactlyOneExit) {
  // Half the lines, a pause, the other half, a pause, the exit: a stop
  // aimed at a line of the first half lands while output flows, and one
  // aimed at the last line lands before the exit, even on a busy machine.
  constexpr int LINES = 100;
  const std::string script = "echo started; i=0; while [ $i -lt " + std::to_string(LINES) +
                             " ]; do echo $i; i=$((i+1)); [ $i -eq " + std::to_string(LINES / 2) +
                             " ] && sleep 0.03; done; echo end; sleep 0.1";
  std::vector<std::string> all{"started"};
  for (int i = 0; i < LINES; ++i) all.push_back(std::to_string(i));
  all.push_back("end");

  enum Phase { BEFORE_START, BEFORE_OUTPUT, WHILE_OUTPUT_FLOWS, WHILE_EXITING, AFTER_EXIT, PHASES };
  const char* const phase_names[] = {"before the start", "before the first line", "while output flows",
                                     "after the last line, before the exit", "after the exit"};
  struct Run {
    std::shared_ptr<Record> record = std::make_shared<Record>();
    std::shared_ptr<ProcessTask> task;
    Phase phase = BEFORE_START;
  };
  // Where the stop is aimed: before the start, right after it, at the k-th
  // line, at the last line, after the exit, or after a random delay.
  enum Aim { AIM_BEFORE_START, AIM_AT_START, AIM_AT_LINE, AIM_AT_END, AIM_AFTER_EXIT, AIM_AT_RANDOM, AIMS };

  constexpr int TASKS = 1000;
  constexpr int AT_ONCE = 16;  // two shared cores: keep the machine usable
  std::mt19937 rng(12345);
  std::vector<Run> runs(TASKS);
  for (int first = 0; first < TASKS; first += AT_ONCE) {
    std::vector<std::thread> stoppers;
    for (int i = first; i < first + AT_ONCE && i < TASKS; ++i) {
      Run& run = runs[static_cast<size_t>(i)];
      run.task = make_task(sh(script), run.record);
      const Aim aim = static_cast<Aim>(rng() % AIMS);
      const size_t line = 1 + rng() % all.size();
      const auto delay = std::chrono::microseconds(rng() % 20000);
      if (aim == AIM_BEFORE_START) run.task->stop();
      run.task->start();
      if (aim == AIM_BEFORE_START) continue;
      // The phase is read just before the stop: what the callbacks had
      // delivered by then.
      auto stop_and_note = [&run, &all] {
        {
          std::lock_guard lock(run.record->mutex);
          const Record& r = *run.record;
          run.phase = !r.exits.empty()              ? AFTER_EXIT
                      : r.lines.empty()             ? BEFORE_OUTPUT
                      : r.lines.size() < all.size() ? WHILE_OUTPUT_FLOWS
                                                    : WHILE_EXITING;
        }
        run.task->stop();
      };
      if (aim == AIM_AT_START) {
        stop_and_note();
        continue;
      }
      stoppers.emplace_back([&run, aim, line, delay, stop_and_note, &all] {
        if (aim == AIM_AT_RANDOM) {
          std::this_thread::sleep_for(delay);
        } else {
          const size_t wanted = aim == AIM_AFTER_EXIT ? SIZE_MAX : aim == AIM_AT_END ? all.size() : line;
          std::unique_lock lock(run.record->mutex);
          run.record->cv.wait_for(
              lock, HANG, [&] { return run.record->lines.size() >= wanted || !run.record->exits.empty(); });
        }
        stop_and_note();
      });
    }
    for (auto& t : stoppers) t.join();
    for (int i = first; i < first + AT_ONCE && i < TASKS; ++i) runs[static_cast<size_t>(i)].task->wait(HANG);
  }

  int hits[PHASES] = {};
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    ++hits[run.phase];
    std::lock_guard lock(run.record->mutex);
    const Record& r = *run.record;
    ASSERT_EQ(r.exits.size(), 1u) << "task " << i << ", stopped " << phase_names[run.phase];
    EXPECT_FALSE(r.line_after_exit) << "task " << i;
    EXPECT_TRUE(std::equal(r.lines.begin(), r.lines.end(), all.begin()) && r.lines.size() <= all.size())
        << "task " << i;
    EXPECT_TRUE(run.task->stopped());
    if (r.exits[0] == 0) {
      EXPECT_EQ(r.lines, all) << "task " << i << " ended by itself without all its lines";
    } else {
      EXPECT_EQ(r.exits[0], 128 + SIGKILL) << "task " << i;
      EXPECT_NE(run.phase, AFTER_EXIT) << "task " << i << " killed after its exit";
    }
  }
  std::string report = "stops per phase:";
  for (int p = 0; p < PHASES; ++p) {
    report += std::string(" ") + phase_names[p] + " " + std::to_string(hits[p]) + ";";
    RecordProperty(phase_names[p], hits[p]);
  }
  std::printf("%s\n", report.c_str());
  // The phases that a stop aimed at them may still miss on a busy machine
  // are each hit many times in a thousand runs (about 180, 200 and 150 here).
  EXPECT_GT(hits[WHILE_OUTPUT_FLOWS], 25) << report;
  EXPECT_GT(hits[WHILE_EXITING], 25) << report;
  EXPECT_GT(hits[AFTER_EXIT], 25) << report;
  EXPECT_TRUE(tree_gone()) << "orphans left";
  // No zombie: every task reaped its own child (checked in TearDown).
}

// Resident memory of this process, in bytes.
size_t resident_bytes() {
  std::istringstream in(read_proc("/proc/self/statm"));
  size_t total = 0, resident = 0;
  in >> total >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// AddressSanitizer keeps freed memory in quarantine (256 MiB by default), so
// resident memory says nothing about a leak or a growing queue there; the
// queue's own length still does.
constexpr bool MEMORY_IS_MEASURABLE = !test::kAddressSanitizer;

// How far resident memory may grow over a run of a task: the queue at its
// limit, one cut line and the buffers, many times over.
constexpr size_t MEMORY_BOUND = size_t{64} << 20;

// Stands in for the event pump: the task's callbacks put lines into a queue,
// and the test takes them in batches of up to 5000, as one tick would, and
// tells the task after each take how many are left (under the queue's lock,
// which makes the limit exact). It watches the memory
// all along, and stops the task at once when the memory grows past the
// bound, so that a failure stays a failure and does not take the machine.
struct Pump {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::string> queue;  // guarded by mutex
  std::optional<std::int64_t> exit;
  size_t longest_queue = 0;
  size_t memory_before = resident_bytes();
  size_t memory_peak = memory_before;
  bool memory_exceeded = false;

  std::shared_ptr<ProcessTask> start(std::vector<std::string> command, bool limit = true) {
    auto task = ProcessTask::create(
        std::move(command),
        [this](const std::string& line) {
          std::lock_guard lock(mutex);
          queue.push_back(line);
          longest_queue = std::max(longest_queue, queue.size());
        },
        [this](std::int64_t code) {
          std::lock_guard lock(mutex);
          exit = code;
          cv.notify_all();
        });
    if (limit) task->limit_queue();
    task->start();
    return task;
  }

  // Watches the memory for `pause` without taking anything: the window is
  // busy for a moment.
  void stall(ProcessTask& task, std::chrono::milliseconds pause) {
    const auto end = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < end && check_memory(task)) std::this_thread::sleep_for(5ms);
  }

  // Takes batches until the exit has come and the queue is empty, handing
  // each line to `look`.
  template <class F>
  void drain(ProcessTask& task, F look) {
    std::vector<std::string> batch;
    for (long tick = 0;; ++tick) {
      {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, 1ms, [&] { return !queue.empty() || exit; });
        if (queue.empty() && exit) return;
        const size_t n = std::min<size_t>(queue.size(), 5000);
        batch.assign(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.begin() + n));
        queue.erase(queue.begin(), queue.begin() + static_cast<long>(n));
        // Counted and reported under the lock that the posts take.
        task.queued(queue.size());
      }
      for (const std::string& line : batch) look(line);
      if (tick % 64 == 0 && !check_memory(task)) return;
    }
  }

  bool check_memory(ProcessTask& task) {
    const size_t now = resident_bytes();
    memory_peak = std::max(memory_peak, now);
    if (MEMORY_IS_MEASURABLE && now > memory_before + MEMORY_BOUND && !memory_exceeded) {
      memory_exceeded = true;
      task.stop();
    }
    return !memory_exceeded;
  }

  size_t growth() const { return memory_peak - memory_before; }
};

// A child that prints short lines as fast as it can, while the consumer
// takes nothing for a moment and then no more than a tick's worth at a
// time: the reader waits for room, the queue stays at its limit, memory stays
// bounded, and every line arrives, in order, before the exit.
// Fifty million lines; a tenth of that under the sanitizers, which make each
// line's trip through the locks ten to fifty times slower and would take
// minutes: five million lines are still five hundred times the queue's limit.
constexpr long BACK_PRESSURE_LINES =
    test::kAddressSanitizer || test::kThreadSanitizer ? 5'000'000 : 50'000'000;

TEST_F(ProcessTaskTest, BackPressureKeepsTheQueueBoundedOverMillionsOfLines) {
  constexpr long LINES = BACK_PRESSURE_LINES;
  Pump pump;
  auto task = pump.start(sh("yes 0123456789 | head -n " + std::to_string(LINES)));
  pump.stall(*task, 500ms);
  long lines = 0, wrong = 0;
  pump.drain(*task, [&](const std::string& line) {
    ++lines;
    wrong += line != "0123456789";
  });
  task->wait(HANG);
  std::printf("memory grew by %zu KiB at most; the queue held %zu lines at most\n", pump.growth() >> 10,
              pump.longest_queue);
  EXPECT_FALSE(pump.memory_exceeded) << "memory grew by " << (pump.growth() >> 20) << " MiB";
  EXPECT_LE(pump.longest_queue, MAX_QUEUED_LINES);
  EXPECT_EQ(lines, LINES);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pump.exit, 0);
}

// 200 MB without a line break, then one more line: memory stays bounded, the
// long line arrives cut and marked, the run ends normally.
TEST_F(ProcessTaskTest, TwoHundredMegabytesWithoutALineBreakArriveCutWithBoundedMemory) {
  Pump pump;
  auto task = pump.start(sh("head -c 200000000 /dev/zero | tr '\\0' a; echo; echo end"));
  std::vector<std::string> lines;
  pump.drain(*task, [&](const std::string& line) {
    lines.push_back(
        line.size() <= 100 ? line : line.substr(0, 100) + "… (" + std::to_string(line.size()) + " bytes)");
  });
  task->wait(HANG);
  std::printf("memory grew by %zu KiB at most\n", pump.growth() >> 10);
  EXPECT_FALSE(pump.memory_exceeded) << "memory grew by " << (pump.growth() >> 20) << " MiB";
  const std::string cut =
      std::string(100, 'a') + "… (" + std::to_string(MAX_LINE_BYTES + LINE_CUT_MARK.size()) + " bytes)";
  EXPECT_EQ(lines, (std::vector<std::string>{cut, "end"}));
  EXPECT_EQ(pump.exit, 0);
}

// A stop releases a reader that waits for room: the consumer has stopped
// taking lines (the program is closing), yet the task ends at once.
TEST_F(ProcessTaskTest, AStoppedTaskNeverWaitsForRoom) {
  Pump pump;
  auto task = pump.start(sh("yes"));
  size_t held = 0;
  for (int i = 0; i < 1000 && held < MAX_QUEUED_LINES; ++i) {
    std::this_thread::sleep_for(5ms);
    std::lock_guard lock(pump.mutex);
    held = pump.queue.size();
  }
  // Nothing is taken any more; the reader waits for room.
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(pump.mutex);
    held = pump.queue.size();
  }
  task->stop();
  task->wait(HANG);
  EXPECT_EQ(held, MAX_QUEUED_LINES);
  std::lock_guard lock(pump.mutex);
  EXPECT_EQ(pump.exit, 128 + SIGKILL);
}

}  // namespace
}  // namespace pelmora::platform
