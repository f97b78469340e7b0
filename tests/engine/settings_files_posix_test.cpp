// settings.json as what only POSIX makes easily: a FIFO, a link to a device,
// a file its owner may not read, and the symbolic links of dotfile managers.
//
// Reading runs in a forked child with an alarm and a memory limit, so that a
// read that hangs or never ends fails the test instead of stopping it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "engine/pattern.h"
#include "engine/settings.h"
#include "platform/error.h"
#include "platform/private_file.h"
#include "support/sanitizers.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// An unprivileged user for the checks that mean nothing to root.
constexpr uid_t kNobody = 65534;

// What `check` returned in a forked child, or nothing when the child did not
// end by itself within 20 seconds or ran out of memory (1 GiB). With
// `unprivileged`, a child of root first becomes kNobody; `chown` lists what
// that user must own. "skip" means the child could not do so.
std::optional<std::string> in_child(const std::function<std::string()>& check, bool unprivileged = false,
                                    const std::vector<fs::path>& chown = {}) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(out[0]);
    ::alarm(20);
    if (!test::kAddressSanitizer) {
      const rlimit memory{1u << 30, 1u << 30};
      ::setrlimit(RLIMIT_AS, &memory);
    }
    std::string result;
    if (unprivileged && ::geteuid() == 0) {
      bool ok = true;
      for (const fs::path& p : chown) ok = ok && ::lchown(p.c_str(), kNobody, kNobody) == 0;
      ok = ok && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
      if (!ok) result = "skip";
    }
    if (result.empty()) {
      try {
        result = check();
      } catch (const std::exception& e) {
        result = std::string("threw: ") + e.what();
      }
    }
    const bool written = ::write(out[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(out[1]);
  std::string result;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0) result.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

bool is_broken_name(const fs::path& path) {
  static const Pattern form(R"(\Asettings\.json\.broken-\d{8}-\d{6}(-\d+)?\z)");
  return form.matches(path.filename().string());
}

class SettingsFiles : public testing::Test {
 protected:
  TempDir home_;
  test::ScopedEnv env_{"HOME", home_.path().string()};
  fs::path data_ = home_ / "data";
  fs::path path_ = data_ / "settings.json";

  void SetUp() override {
    fs::create_directories(home_ / "Downloads");
    fs::create_directories(data_);
  }

  // open_settings in a child: its problem, then the name it kept the file
  // under, one per line.
  std::optional<std::string> open_in_child(bool unprivileged = false,
                                           const std::vector<fs::path>& chown = {}) {
    const fs::path path = path_;
    return in_child(
        [path] {
          const OpenedSettings opened = open_settings(path);
          return opened.problem + "\n" + opened.kept.string() + "\n" + opened.keep_error;
        },
        unprivileged, chown);
  }
};

struct Opened {
  std::string problem, kept, keep_error;
};
Opened split(const std::string& text) {
  Opened o;
  const size_t first = text.find('\n'), second = text.find('\n', first + 1);
  o.problem = text.substr(0, first);
  o.kept = text.substr(first + 1, second - first - 1);
  o.keep_error = text.substr(second + 1);
  return o;
}

// A FIFO would hang the start for good, a link to /dev/zero would be read
// without end: neither is read at all. What stood there is kept aside as it
// was, and the next save puts a plain file in its place.
TEST_F(SettingsFiles, WhatIsNoRegularFileIsKeptAsideUnread) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> kept_as_made;
  };
  const Case table[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const fs::path& k) { return fs::is_fifo(fs::symlink_status(k)); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       [](const fs::path& k) { return fs::is_symlink(k) && fs::read_symlink(k) == "/dev/zero"; }},
      {"a link to a FIFO",
       [this](const fs::path& p) {
         ASSERT_EQ(::mkfifo((data_ / "pipe").c_str(), 0600), 0);
         fs::create_symlink("pipe", p);
       },
       [](const fs::path& k) { return fs::is_symlink(k) && fs::read_symlink(k) == "pipe"; }},
      {"a link to itself", [](const fs::path& p) { fs::create_symlink("settings.json", p); },
       [](const fs::path& k) { return fs::is_symlink(k) && fs::read_symlink(k) == "settings.json"; }},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_);
    fs::create_directories(data_);
    c.make(path_);
    const std::optional<std::string> result = open_in_child();
    ASSERT_TRUE(result) << "reading did not end";
    const Opened opened = split(*result);
    EXPECT_NE(opened.problem, "");
    EXPECT_EQ(opened.keep_error, "");
    EXPECT_EQ(fs::path(opened.kept).parent_path(), data_);
    EXPECT_TRUE(is_broken_name(opened.kept)) << opened.kept;
    EXPECT_TRUE(c.kept_as_made(opened.kept));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));

    save_settings(Settings{.parallel = 4}, path_);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
    EXPECT_EQ(load_settings(path_).parallel, 4);
    EXPECT_TRUE(c.kept_as_made(opened.kept));
  }
  EXPECT_TRUE(fs::is_character_file("/dev/zero"));
}

// load_settings itself, which changes nothing, never blocks on them either.
TEST_F(SettingsFiles, LoadingNeverWaitsForAFifoNorReadsADevice) {
  ASSERT_EQ(::mkfifo((data_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", data_ / "zero");
  for (const char* name : {"pipe", "zero"}) {
    const fs::path path = data_ / name;
    const std::optional<std::string> parallel =
        in_child([path] { return std::to_string(load_settings(path).parallel); });
    EXPECT_EQ(parallel, "2") << name;
  }
}

// A file that its owner may not read is damaged as far as the program is
// concerned: kept aside, never overwritten.
TEST_F(SettingsFiles, AFileThatCannotBeReadIsKeptAsideWithItsContent) {
  Settings s;
  s.parallel = 4;
  save_settings(s, path_);
  const std::string content = read_file(path_);
  fs::permissions(path_, fs::perms::none);
  const std::optional<std::string> result = open_in_child(/*unprivileged=*/true, {data_, path_});
  ASSERT_TRUE(result);
  if (*result == "skip") GTEST_SKIP() << "cannot act as an unprivileged user here";
  const Opened opened = split(*result);
  EXPECT_EQ(opened.problem, std::strerror(EACCES));
  EXPECT_TRUE(is_broken_name(opened.kept)) << opened.kept;
  fs::permissions(opened.kept, fs::perms::owner_read);
  EXPECT_EQ(read_file(opened.kept), content);
  EXPECT_FALSE(fs::exists(path_));
}

// When the file cannot be put aside either (its folder is not writable), the
// caller learns why and must not save over it.
TEST_F(SettingsFiles, AFileThatCannotBePutAsideIsReportedSo) {
  write_file(path_, "{\"parallel\": 3,}");
  fs::permissions(path_, fs::perms::none);
  if (::geteuid() != 0) fs::permissions(data_, fs::perms::owner_read | fs::perms::owner_exec);
  const std::optional<std::string> result = open_in_child(/*unprivileged=*/true, {path_});
  fs::permissions(data_, fs::perms::owner_all);
  ASSERT_TRUE(result);
  if (*result == "skip") GTEST_SKIP() << "cannot act as an unprivileged user here";
  const Opened opened = split(*result);
  EXPECT_EQ(opened.problem, std::strerror(EACCES));
  EXPECT_EQ(opened.kept, "");
  EXPECT_EQ(opened.keep_error, std::strerror(EACCES) + std::string(": ") + path_.string());
  fs::permissions(path_, fs::perms::owner_read);
  EXPECT_EQ(read_file(path_), "{\"parallel\": 3,}");
}

// Dotfile managers keep the real file elsewhere and link to it. A save goes
// through the link, however many, and the links stay; the temporary file is
// made beside the real one and gone afterwards.
TEST_F(SettingsFiles, ASaveGoesThroughLinksAndKeepsThem) {
  const fs::path dotfiles = home_ / "dotfiles" / "pelmora";
  struct Case {
    std::string name;
    std::function<void()> make;
  };
  const Case table[] = {
      {"a relative link", [&] { fs::create_symlink("../dotfiles/pelmora/settings.json", path_); }},
      {"an absolute link", [&] { fs::create_symlink(dotfiles / "settings.json", path_); }},
      {"a chain of two",
       [&] {
         fs::create_symlink(dotfiles / "settings.json", data_ / "middle.json");
         fs::create_symlink("middle.json", path_);
       }},
      {"a link to a linked folder",
       [&] {
         fs::create_directory_symlink(dotfiles, home_ / "linked");
         fs::create_symlink(home_ / "linked" / "settings.json", path_);
       }},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_);
    fs::remove_all(home_ / "dotfiles");
    fs::remove_all(home_ / "linked");
    fs::create_directories(data_);
    fs::create_directories(dotfiles);
    c.make();
    for (bool target_exists : {false, true}) {
      Settings s;
      s.parallel = target_exists ? 5 : 3;
      save_settings(s, path_);
      EXPECT_TRUE(fs::is_symlink(path_));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dotfiles / "settings.json")));
      EXPECT_EQ(load_settings(dotfiles / "settings.json").parallel, s.parallel);
      EXPECT_EQ(load_settings(path_).parallel, s.parallel);
      for (const fs::path& folder : {data_, dotfiles})
        for (const auto& entry : fs::directory_iterator(folder))
          EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
    }
  }
}

// A damaged file behind a link is kept beside itself; the link stays and
// finds the next saved file.
TEST_F(SettingsFiles, ADamagedFileBehindALinkIsKeptBesideItself) {
  const fs::path dotfiles = home_ / "dotfiles";
  write_file(dotfiles / "settings.json", "{\"parallel\": 3,}");
  fs::create_symlink(dotfiles / "settings.json", path_);
  const OpenedSettings opened = open_settings(path_);
  EXPECT_EQ(opened.problem, "в нём ошибка формата JSON");
  EXPECT_EQ(opened.kept.parent_path(), fs::canonical(dotfiles));
  EXPECT_TRUE(is_broken_name(opened.kept)) << opened.kept;
  EXPECT_EQ(read_file(opened.kept), "{\"parallel\": 3,}");
  EXPECT_TRUE(fs::is_symlink(path_));

  save_settings(Settings{.parallel = 4}, path_);
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(load_settings(dotfiles / "settings.json").parallel, 4);
  EXPECT_EQ(read_file(opened.kept), "{\"parallel\": 3,}");
}

// A link to what is not a regular file is never written through: the save
// fails and the thing stays as it was.
TEST_F(SettingsFiles, ASaveNeverReplacesWhatIsNoRegularFileBehindALink) {
  ASSERT_EQ(::mkfifo((home_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink(home_ / "pipe", path_);
  EXPECT_THROW(save_settings(Settings{}, path_), Error);
  EXPECT_TRUE(fs::is_fifo(home_ / "pipe"));
  EXPECT_TRUE(fs::is_symlink(path_));
}

}  // namespace
}  // namespace pelmora
