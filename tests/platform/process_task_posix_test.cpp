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
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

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
  for (int i = 0; i < 500; ++i) {
    const auto now = children();
    if (std::all_of(now.begin(), now.end(), [](const ChildProcess& c) { return c.state == 'Z'; }))
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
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

TEST_F(ProcessTaskTest, ManyTasksStoppedAtRandomMomentsLeaveNothingBehind) {
  const std::string script = "sleep 300 >/dev/null & echo started; wait";
  constexpr int TASKS = 1000;
  constexpr int AT_ONCE = 16;  // two shared cores: keep the machine usable
  std::mt19937 rng(12345);
  std::vector<std::shared_ptr<Record>> records;
  for (int first = 0; first < TASKS; first += AT_ONCE) {
    std::vector<std::shared_ptr<ProcessTask>> wave;
    std::vector<std::thread> stoppers;
    for (int i = first; i < first + AT_ONCE && i < TASKS; ++i) {
      auto r = std::make_shared<Record>();
      records.push_back(r);
      auto task = make_task(sh(script), r);
      wave.push_back(task);
      const int moment = static_cast<int>(rng() % 6);
      const auto delay = std::chrono::microseconds(rng() % 3000);
      if (moment == 0) task->stop();  // before start
      task->start();
      if (moment == 1) task->stop();  // between start and the spawn, mostly
      if (moment >= 2)                // at some moment while starting or running, from another thread
        stoppers.emplace_back([task, delay] {
          std::this_thread::sleep_for(delay);
          task->stop();
        });
    }
    for (auto& t : stoppers) t.join();
    for (auto& task : wave) task->wait(HANG);
    // Killed grandchildren became this process's zombies; a live one would
    // be a survivor, which the check at the end reports.
    for (const ChildProcess& c : children())
      if (c.state == 'Z' && !c.leader) waitpid(c.pid, nullptr, 0);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    std::lock_guard lock(records[i]->mutex);
    ASSERT_EQ(records[i]->exits.size(), 1u) << "task " << i;
    EXPECT_EQ(records[i]->exits[0], 128 + SIGKILL) << "task " << i;
    EXPECT_FALSE(records[i]->line_after_exit);
  }
  EXPECT_TRUE(tree_gone()) << "orphans left";
  // No zombie: every task reaped its own child (checked in TearDown).
}

}  // namespace
}  // namespace pelmora::platform
