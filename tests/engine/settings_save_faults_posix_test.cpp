// Saving the settings while things go wrong around it: the saving process is
// killed at random moments, two processes save at once, the disk is full.
// Whatever happens, settings.json is the old file or a new one, whole, and
// temporary files do not pile up.
//
// The savers are forked copies of this test program: they share its code and
// need nothing else. A saver leaves by _exit, never through the test
// program's own exit handlers.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

#include "engine/settings.h"
#include "platform/error.h"
#include "platform/private_file.h"
#include "support/sanitizers.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two settings whose files differ, as an older and a newer save. Long texts
// (`long_texts`) make each write take a while, so that saves overlap.
Settings version(int which, bool long_texts = false) {
  Settings s;
  s.options.folder = "/srv/media/Видео";
  s.options.quality = which == 0 ? "720" : "mp3";
  s.parallel = which == 0 ? 2 : 4;
  s.geometry = std::string((which == 0 ? 1000 : 2000) * (long_texts ? 100 : 1), which == 0 ? 'a' : 'b');
  return s;
}

// The whole file, read the way the program reads it: one open and read.
std::string read_all(const fs::path& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(missing)";
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// The folder for the files: in memory where the system has such a folder,
// whose flushes to the disk cost nothing, so that hundreds of saves take a
// moment. What a killed process leaves behind is the same there: the file
// system's state, not the disk's.
std::optional<std::string> memory_folder() {
  if (fs::is_directory("/dev/shm")) return "/dev/shm";
  if (const char* tmp = std::getenv("TMPDIR")) return tmp;
  return std::nullopt;
}

class SettingsSaveFaults : public testing::Test {
 protected:
  test::ScopedEnv tmpdir_{"TMPDIR", memory_folder()};
  test::TempDir dir_;
  const fs::path path_ = dir_ / "settings.json";
  const std::string texts_[2] = {settings_text(version(0)), settings_text(version(1))};
  const std::string long_texts_[2] = {settings_text(version(0, true)), settings_text(version(1, true))};

  // The temporary files of saves in the folder.
  int temporaries() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      n += platform::is_temporary_name(entry.path().filename().string(), "settings.json");
    return n;
  }
  // Everything in the folder besides settings.json and the temporary files.
  int strangers() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      n += name != "settings.json" && !platform::is_temporary_name(name, "settings.json");
    }
    return n;
  }
  bool whole(const std::string& text) const {
    return text == texts_[0] || text == texts_[1] || text == long_texts_[0] || text == long_texts_[1];
  }

  // A forked saver: saves the given versions in turn, `saves` times (0: until
  // killed), and leaves with the number of saves that failed. Returns once
  // the saver runs, so that the time until a kill is spent saving, however
  // long the fork took.
  pid_t start_saver(std::vector<int> versions, int saves, bool long_texts = false) const {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid != 0) {
      ::close(ready[1]);
      char byte = 0;
      while (pid > 0 && ::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::close(ready[0]);
      return pid;
    }
    ::close(ready[0]);
    if (::write(ready[1], "r", 1) != 1) ::_exit(100);
    ::close(ready[1]);
    int failed = 0;
    for (int i = 0; saves == 0 || i < saves; ++i) {
      try {
        save_settings(version(versions[static_cast<size_t>(i) % versions.size()], long_texts), path_);
      } catch (const Error& e) {
        std::fprintf(stderr, "save failed: %s\n", e.what());
        ++failed;
      }
    }
    ::_exit(std::min(failed, 100));
  }
};

std::chrono::microseconds duration_of_one_save(const fs::path& path) {
  const auto start = std::chrono::steady_clock::now();
  save_settings(version(0), path);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

TEST_F(SettingsSaveFaults, ASaverKilledAtRandomMomentsLeavesTheOldOrTheNewFile) {
  const auto save_time = duration_of_one_save(path_);
  std::mt19937 random(20240615);
  // Kills spread over the first few saves of each saver, start-up included.
  std::uniform_int_distribution<long> delay_us(0, 3 * save_time.count() + 500);
  int killed_with_temporary = 0;
  for (int round = 0; round < 300; ++round) {
    const pid_t saver = start_saver({round % 2, 1 - round % 2}, 0);
    ASSERT_GT(saver, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself in round " << round;
    ASSERT_TRUE(whole(read_all(path_))) << "round " << round << ": " << read_all(path_).size() << " bytes";
    // Each save removes what earlier killed saves left: at most the killed
    // save's own temporary file is there.
    const int left = temporaries();
    ASSERT_LE(left, 1) << "round " << round;
    killed_with_temporary += left;
  }
  std::printf("one save: %lld us; kills that caught a save with its temporary file: %d of 300\n",
              static_cast<long long>(save_time.count()), killed_with_temporary);
  // Under AddressSanitizer the kills land before a forked saver's first save
  // (300 of 300 here): the run still shows no damaged file, but only the
  // plain build shows kills in the middle of a save.
  if (!test::kAddressSanitizer) {
    EXPECT_GT(killed_with_temporary, 0) << "no kill hit a save in its middle";
  }
  save_settings(version(1), path_);
  EXPECT_EQ(read_all(path_), texts_[1]);
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(strangers(), 0);
}

// Two windows of the program save at the same moments; a third reads the file
// again and again. No save fails, and no read sees a file that is not whole.
TEST_F(SettingsSaveFaults, TwoSaversAtOnceNeverFailAndNeverShowAPartialFile) {
  save_settings(version(0, true), path_);
  const pid_t a = start_saver({0}, 150, true), b = start_saver({1}, 150, true);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  int reads = 0, partial = 0, running = 2;
  int status_a = -1, status_b = -1;
  while (running > 0) {
    const std::string text = read_all(path_);
    ++reads;
    if (!whole(text)) ++partial;
    if (status_a < 0 && ::waitpid(a, &status_a, WNOHANG) == a) --running;
    if (status_b < 0 && ::waitpid(b, &status_b, WNOHANG) == b) --running;
  }
  std::printf("reads while two savers ran: %d\n", reads);
  EXPECT_EQ(partial, 0) << "of " << reads << " reads";
  ASSERT_TRUE(WIFEXITED(status_a));
  EXPECT_EQ(WEXITSTATUS(status_a), 0) << "saves of the first saver that failed";
  ASSERT_TRUE(WIFEXITED(status_b));
  EXPECT_EQ(WEXITSTATUS(status_b), 0) << "saves of the second saver that failed";
  EXPECT_TRUE(whole(read_all(path_)));
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(strangers(), 0);
}

TEST_F(SettingsSaveFaults, TwoSaversKilledAtRandomMomentsLeaveTheOldOrTheNewFile) {
  const auto save_time = duration_of_one_save(path_);
  std::mt19937 random(7);
  std::uniform_int_distribution<long> delay_us(0, 3 * save_time.count() + 500);
  for (int round = 0; round < 100; ++round) {
    const pid_t a = start_saver({0, 1}, 0), b = start_saver({1, 0}, 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(a, SIGKILL);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random) / 4));
    ::kill(b, SIGKILL);
    ::waitpid(a, nullptr, 0);
    ::waitpid(b, nullptr, 0);
    ASSERT_TRUE(whole(read_all(path_))) << "round " << round << ": " << read_all(path_).size() << " bytes";
    ASSERT_LE(temporaries(), 2) << "round " << round;
  }
  save_settings(version(0), path_);
  EXPECT_EQ(read_all(path_), texts_[0]);
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(strangers(), 0);
}

// A full disk, as the file-size limit makes it: the save reports the
// system's message naming the file it could not write, the old file stays,
// and so does no temporary file.
TEST_F(SettingsSaveFaults, AFullDiskReportsTheErrorAndKeepsTheOldFile) {
  save_settings(version(0), path_);
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    // Writing past the limit fails with EFBIG instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string message = "saved";
    try {
      save_settings(version(1), path_);
    } catch (const Error& e) {
      message = e.what();
    }
    ssize_t written = ::write(pipe_fds[1], message.data(), message.size());
    ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string message;
  char buf[1024];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    message.append(buf, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(saver, &status, 0), saver);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_THAT(message, testing::StartsWith(std::strerror(EFBIG)));
  EXPECT_THAT(message, testing::MatchesRegex(".*/settings\\.json\\.[A-Za-z0-9]{12}\\.tmp"));
  EXPECT_EQ(read_all(path_), texts_[0]);
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(strangers(), 0);
}

}  // namespace
}  // namespace pelmora
