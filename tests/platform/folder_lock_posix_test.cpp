// The folder lock: one holder at a time, also within one process, and free
// again when its holder ends, even by SIGKILL.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "platform/folder_lock.h"
#include "support/support.h"

namespace pelmora::platform {
namespace {

using Result = FolderLock::Result;

TEST(FolderLock, OneHolderAtATimeAndFreeAgainWhenReleased) {
  test::TempDir dir;
  // Neither "job" nor "abc" exists yet; taking the lock has to create both.
  const std::filesystem::path folder = dir / "job" / "abc";
  std::unique_ptr<FolderLock> first, second;
  ASSERT_EQ(FolderLock::take(folder, first), Result::held);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The same process asks again and must be refused, which a lock owned by the whole process, such
  // as fcntl's, would not do.
  EXPECT_EQ(FolderLock::take(folder, second), Result::busy);
  EXPECT_EQ(second, nullptr);
  first.reset();
  EXPECT_EQ(FolderLock::take(folder, second), Result::held);
}

TEST(FolderLock, AKilledHoldersLockIsFree) {
  test::TempDir dir;
  const std::filesystem::path folder = dir / "abc";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<FolderLock> lock;
    const char held = FolderLock::take(folder, lock) == Result::held ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    // The child keeps the lock until it is killed, so no destructor gets to release it.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char held = 0;
  // Waits until the child has tried to take the lock. With the parent's write end closed, a child
  // that dies early ends the read with 0 instead of blocking it.
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(held, 'y');
  std::unique_ptr<FolderLock> lock;
  EXPECT_EQ(FolderLock::take(folder, lock), Result::busy);
  ::kill(child, SIGKILL);
  int status = 0;
  // kill() may return before the child is gone; once waitpid() has reaped it, its descriptors are
  // closed and the lock can be tried again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(FolderLock::take(folder, lock), Result::held);
}

}  // namespace
}  // namespace pelmora::platform
