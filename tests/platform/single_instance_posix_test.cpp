// One program per user and data folder, with real sockets and real
// processes: the first claim serves, later ones hand over; a killed holder,
// a socket left behind, a stranger's socket and a stranger's connection.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "support/instance_inbox.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = InstanceDelivery::Kind;
using Result = InstanceClaim::Result;

using Inbox = test::InstanceInbox;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode;
}

fs::path socket_path(const fs::path& data) {
  const InstancePlace place = instance_place(data);
  return place.folder / (place.name + ".socket");
}

// A socket bound at `path` that listens (or, when `listen` is false, is
// closed at once, leaving its file behind as a dead program would).
int bind_socket(const fs::path& path, bool listen) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  if (listen) {
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
  }
  ::close(fd);
  return -1;
}

TEST(SingleInstance, ThePlaceIsTheRuntimeFolderOrTheDataFolder) {
  test::TempDir dir;
  {
    test::ScopedEnv env("XDG_RUNTIME_DIR", (dir / "run").string());
    const InstancePlace place = instance_place(dir / "data");
    EXPECT_EQ(place.folder, dir / "run" / "pelmora");
    EXPECT_TRUE(place.name.starts_with("pelmora-"));
    EXPECT_EQ(place.name.size(), 8u + 16u);
    // The same folder named another way is the same instance; another
    // folder is another.
    EXPECT_EQ(instance_place(dir / "x" / ".." / "data").name, place.name);
    EXPECT_NE(instance_place(dir / "data2").name, place.name);
  }
  for (const std::optional<std::string>& runtime :
       {std::optional<std::string>(), std::optional<std::string>("run")}) {
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(instance_place(dir / "data").folder, dir / "data" / "instance");
  }
}

TEST(SingleInstance, TheFirstServesAndTheNextHandsOver) {
  test::TempDir dir;
  test::ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path data = dir / "data";
  InstanceClaim first = claim_instance(data);
  ASSERT_EQ(first.result, Result::first) << first.error;
  Inbox inbox;
  first.server->serve(inbox.handler(), 1000);
  EXPECT_EQ(mode_of(instance_place(data).folder) & 0777, 0700u);
  EXPECT_TRUE(S_ISSOCK(mode_of(socket_path(data))));
  EXPECT_EQ(mode_of(socket_path(data)) & 0777, 0600u);

  EXPECT_EQ(claim_instance(data).result, Result::running);
  // Another data folder is another instance.
  EXPECT_EQ(claim_instance(dir / "other").result, Result::first);

  std::string error;
  EXPECT_EQ(send_to_instance(data, "первое", error), SendResult::taken) << error;
  inbox.answer = false;
  EXPECT_EQ(send_to_instance(data, "второе", error), SendResult::refused);
  EXPECT_EQ(send_to_instance(data, std::string(5000, 'x'), error), SendResult::refused);
  ASSERT_TRUE(inbox.wait_for(3));
  EXPECT_EQ(inbox.deliveries[0].kind, Kind::message);
  EXPECT_EQ(inbox.deliveries[0].bytes, "первое");
  EXPECT_EQ(inbox.deliveries[1].bytes, "второе");
  EXPECT_EQ(inbox.deliveries[2].kind, Kind::oversized);
  EXPECT_EQ(inbox.deliveries[2].bytes, "");

  // Gone with its server: the next start is the first again, and the socket
  // went with it.
  first.server.reset();
  EXPECT_FALSE(fs::exists(socket_path(data)));
  EXPECT_EQ(send_to_instance(data, "x", error), SendResult::failed);
  EXPECT_EQ(claim_instance(data).result, Result::first);
}

// A program killed outright leaves its socket; its lock goes with it. The
// next start takes over the socket's name, and a start after it reaches it.
TEST(SingleInstance, AKilledProgramsPlaceIsTakenOver) {
  test::TempDir dir;
  test::ScopedEnv env("XDG_RUNTIME_DIR", (dir / "run").string());
  const fs::path data = dir / "data";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceClaim claim = claim_instance(data);
    const char held = claim.result == Result::first ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(held, 'y');
  EXPECT_EQ(claim_instance(data).result, Result::running);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(fs::exists(socket_path(data)));
  std::string error;
  EXPECT_EQ(send_to_instance(data, "x", error), SendResult::failed);

  InstanceClaim next = claim_instance(data);
  ASSERT_EQ(next.result, Result::first) << next.error;
  Inbox inbox;
  next.server->serve(inbox.handler(), 1000);
  EXPECT_EQ(send_to_instance(data, "после", error), SendResult::taken) << error;
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.deliveries[0].bytes, "после");
}

TEST(SingleInstance, ASocketLeftBehindIsReplaced) {
  test::TempDir dir;
  test::ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path data = dir / "data";
  fs::create_directories(instance_place(data).folder);
  fs::permissions(instance_place(data).folder, fs::perms::owner_all);
  bind_socket(socket_path(data), /*listen=*/false);
  ASSERT_TRUE(fs::exists(socket_path(data)));
  InstanceClaim claim = claim_instance(data);
  ASSERT_EQ(claim.result, Result::first) << claim.error;
  Inbox inbox;
  claim.server->serve(inbox.handler(), 1000);
  std::string error;
  EXPECT_EQ(send_to_instance(data, "x", error), SendResult::taken) << error;
}

TEST(SingleInstance, AFolderOpenToOthersIsClosed) {
  test::TempDir dir;
  test::ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path data = dir / "data";
  fs::create_directories(instance_place(data).folder);
  ::chmod(instance_place(data).folder.c_str(), 0777);
  InstanceClaim claim = claim_instance(data);
  ASSERT_EQ(claim.result, Result::first) << claim.error;
  EXPECT_EQ(mode_of(instance_place(data).folder) & 0777, 0700u);
}

// The cases of another user need root, who can make a file or a process
// another user's.
constexpr uid_t STRANGER = 65534;

TEST(SingleInstance, AStrangersFolderIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder another user's";
  test::TempDir dir;
  test::ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path data = dir / "data";
  fs::create_directories(instance_place(data).folder);
  ASSERT_EQ(::chown(instance_place(data).folder.c_str(), STRANGER, STRANGER), 0);
  const InstanceClaim claim = claim_instance(data);
  EXPECT_EQ(claim.result, Result::unavailable);
  EXPECT_NE(claim.error.find("другому пользователю"), std::string::npos) << claim.error;
  std::string error;
  EXPECT_EQ(send_to_instance(data, "x", error), SendResult::failed);
}

// The instance is held (the lock taken) but the socket under its name is
// another user's: the links are not sent to it.
TEST(SingleInstance, AStrangersSocketGetsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a socket another user's";
  test::TempDir dir;
  test::ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path data = dir / "data";
  InstanceClaim holder = claim_instance(data);
  ASSERT_EQ(holder.result, Result::first);
  ASSERT_TRUE(fs::remove(socket_path(data)));
  const int stranger = bind_socket(socket_path(data), /*listen=*/true);
  ASSERT_EQ(::lchown(socket_path(data).c_str(), STRANGER, STRANGER), 0);

  std::string error;
  EXPECT_EQ(send_to_instance(data, "секрет", error), SendResult::failed);
  EXPECT_NE(error.find("чужой"), std::string::npos) << error;
  EXPECT_LT(::accept(stranger, nullptr, nullptr), 0) << "the stranger's socket was connected to";
  EXPECT_EQ(errno, EAGAIN);
  ::close(stranger);
}

// A process of another user that reaches the socket (its folder and mode
// opened up behind the program's back) is refused by its credentials:
// nothing it sends is read.
TEST(SingleInstance, AStrangersConnectionIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
  test::TempDir dir;
  test::ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path data = dir / "data";
  InstanceClaim claim = claim_instance(data);
  ASSERT_EQ(claim.result, Result::first);
  Inbox inbox;
  claim.server->serve(inbox.handler(), 1000);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(data.c_str(), 0755);
  ::chmod(instance_place(data).folder.c_str(), 0755);
  ::chmod(socket_path(data).c_str(), 0666);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(STRANGER) != 0 || ::setuid(STRANGER) != 0) ::_exit(10);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path(data).c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
    const char message[] = "PELMORA-HANDOVER 1\n1\n4:evil\n";
    if (::write(fd, message, sizeof message - 1) < 0) ::_exit(12);
    ::shutdown(fd, SHUT_WR);
    char answer = 0;
    // No answer: the end of the stream, or a reset for the unread message.
    ::_exit(::read(fd, &answer, 1) == 1 ? 13 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the stranger got an answer, or could not connect";
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.deliveries[0].kind, Kind::stranger);
  EXPECT_EQ(inbox.deliveries[0].bytes, "");
}

}  // namespace
}  // namespace pelmora::platform
