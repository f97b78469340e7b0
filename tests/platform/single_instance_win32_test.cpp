// One program per user and data folder under Windows, with the real named
// mutex and pipe: the first claim serves, later ones hand over; messages
// larger than the pipe's buffer, several senders at once, a killed holder,
// and a pipe someone else made first under the name.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "platform/wide_win32.h"
#include "support/helper_process_win32.h"
#include "support/instance_inbox.h"
#include "support/support.h"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = InstanceDelivery::Kind;
using Result = InstanceClaim::Result;

using Inbox = test::InstanceInbox;

TEST(SingleInstanceWin32, ThePlaceIsANameOfTheDataFolder) {
  test::TempDir dir;
  const InstancePlace place = instance_place(dir / "data");
  EXPECT_TRUE(place.folder.empty());
  EXPECT_TRUE(place.name.starts_with("pelmora-"));
  EXPECT_EQ(place.name.size(), 8u + 16u);
  // The same folder named another way is the same instance; another folder
  // is another.
  EXPECT_EQ(instance_place(dir / "x" / ".." / "data").name, place.name);
  EXPECT_NE(instance_place(dir / "data2").name, place.name);
}

TEST(SingleInstanceWin32, TheFirstServesAndTheNextHandsOver) {
  test::TempDir dir;
  const fs::path data = dir / "data";
  InstanceClaim first = claim_instance(data);
  ASSERT_EQ(first.result, Result::first) << first.error;
  Inbox inbox;
  // Above the pipe's buffer of 64 KiB: a message arrives in several reads.
  constexpr std::size_t limit = 200'000;
  first.server->serve(inbox.handler(), limit);

  // From this thread, which holds the mutex, and from another.
  EXPECT_EQ(claim_instance(data).result, Result::running);
  EXPECT_EQ(std::async(std::launch::async, [&] { return claim_instance(data).result; }).get(),
            Result::running);
  // Another data folder is another instance.
  EXPECT_EQ(claim_instance(dir / "other").result, Result::first);

  std::string large(150'000, 'a');
  for (std::size_t i = 0; i < large.size(); i += 997) large[i] = static_cast<char>('b' + i % 20);
  std::string error;
  EXPECT_EQ(send_to_instance(data, "первое", error), SendResult::taken) << error;
  EXPECT_EQ(send_to_instance(data, large, error), SendResult::taken) << error;
  inbox.answer = false;
  EXPECT_EQ(send_to_instance(data, "второе", error), SendResult::refused);
  EXPECT_EQ(send_to_instance(data, std::string(limit + 1, 'x'), error), SendResult::refused);
  ASSERT_TRUE(inbox.wait_for(4));
  EXPECT_EQ(inbox.deliveries[0].kind, Kind::message);
  EXPECT_EQ(inbox.deliveries[0].bytes, "первое");
  EXPECT_TRUE(inbox.deliveries[1].bytes == large) << inbox.deliveries[1].bytes.size() << " bytes";
  EXPECT_EQ(inbox.deliveries[2].bytes, "второе");
  EXPECT_EQ(inbox.deliveries[3].kind, Kind::oversized);
  EXPECT_EQ(inbox.deliveries[3].bytes, "");

  // Gone with its server: the next start is the first again.
  first.server.reset();
  EXPECT_EQ(send_to_instance(data, "x", error), SendResult::failed);
  EXPECT_EQ(claim_instance(data).result, Result::first);
}

// Starts that hand over at the same moment take turns on the pipe's one
// instance: every message arrives once.
TEST(SingleInstanceWin32, SendersAtTheSameTimeTakeTurns) {
  test::TempDir dir;
  const fs::path data = dir / "data";
  InstanceClaim first = claim_instance(data);
  ASSERT_EQ(first.result, Result::first) << first.error;
  Inbox inbox;
  first.server->serve(inbox.handler(), 1000);
  constexpr int senders = 4;
  std::vector<SendResult> results(senders, SendResult::failed);
  std::vector<std::string> errors(senders);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < senders; ++i)
      threads.emplace_back(
          [&, i] { results[i] = send_to_instance(data, "m" + std::to_string(i), errors[i]); });
  }
  for (int i = 0; i < senders; ++i) EXPECT_EQ(results[i], SendResult::taken) << i << ": " << errors[i];
  ASSERT_TRUE(inbox.wait_for(senders));
  std::vector<std::string> got;
  for (const InstanceDelivery& d : inbox.deliveries) got.push_back(d.bytes);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"m0", "m1", "m2", "m3"}));
}

// A program killed outright leaves an abandoned mutex, which the system
// hands to the next start; its pipe went with it.
TEST(SingleInstanceWin32, AKilledProgramsPlaceIsTakenOver) {
  test::TempDir dir;
  const fs::path data = dir / "data";
  {
    test::HelperProcess holder(
        {(test::build_dir() / "tests" / "instance_holder.exe").string(), data.string()});
    ASSERT_EQ(holder.read_line(), "held");
    EXPECT_EQ(claim_instance(data).result, Result::running);
  }  // killed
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

// A pipe that another program made under the instance's name before the
// first start is not taken over: the start says why instead of serving
// through someone else's pipe.
TEST(SingleInstanceWin32, APipeMadeFirstByAnotherIsNotUsed) {
  test::TempDir dir;
  const fs::path data = dir / "data";
  const UniqueHandle squatter(CreateNamedPipeW((L"\\\\.\\pipe\\" + widen(instance_place(data).name)).c_str(),
                                               PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                                               4, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(squatter);
  const InstanceClaim claim = claim_instance(data);
  EXPECT_EQ(claim.result, Result::unavailable);
  EXPECT_NE(claim.error.find("не удалось открыть канал"), std::string::npos) << claim.error;
  EXPECT_EQ(claim.server, nullptr);
}

}  // namespace
}  // namespace pelmora::platform
