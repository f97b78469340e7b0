/*
 * Checks the kind tags of the Event variant and the EventQueue that passes events from posting
 * threads to one taking thread. As the tests use it, post adds an event and returns how many lines
 * of its job now wait, or 0 for an event that is no line; take removes a bounded batch from the
 * front and lowers those counts. Two queue tests run on one thread, where sizes and counts are
 * exact, and the last one takes while eight threads post.
 */
#include "gui/events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace pelmora {
namespace {

// std::get throws std::bad_variant_access on another kind, so a misplaced event fails the test.
std::string line_of(const Event& event) { return std::get<LineEvent>(event).line; }

TEST(Events, KindTags) {
  const std::pair<Event, const char*> cases[] = {
      {LineEvent{"job1", "x"}, "line"},
      {ExitEvent{"job1", 0}, "exit"},
      {EngineEvent{"2025.01.01", std::nullopt}, "engine"},
      {ThumbnailEvent{"job1", "https://example.com/c.jpg", "\x89PNG"}, "thumbnail"},
      {UpdateLineEvent{"Updated yt-dlp"}, "update-line"},
      {UpdateExitEvent{0}, "update-exit"},
      {InstallProgressEvent{}, "install-progress"},
      {InstallExitEvent{}, "install-exit"},
      {OpenFailedEvent{}, "open-failed"},
      {HandoverEvent{}, "handover"},
      {NetworkEvent{{"job1"}}, "network"},
      {FolderMovedEvent{"job1", "/d/.pelmora-tmp/0123456789ab", ""}, "folder-moved"},
  };
  for (const auto& [event, kind] : cases) EXPECT_EQ(event_kind(event), kind);
}

TEST(EventQueue, TakesAtMostNInOrderWithoutWaiting) {
  EventQueue queue;
  EXPECT_TRUE(queue.take(5000).empty());  // an empty queue gives nothing at once
  // The job names rotate through five values, so the order is checked across jobs and not just
  // within one.
  for (int i = 0; i < 12000; ++i) queue.post(LineEvent{"job" + std::to_string(i % 5), std::to_string(i)});
  queue.post(ExitEvent{"job1", 3});
  std::vector<std::size_t> sizes;
  int next = 0;
  for (int tick = 0; tick < 3; ++tick) {
    const std::vector<Event> taken = queue.take(5000);
    sizes.push_back(taken.size());
    for (const Event& event : taken) {
      // next runs on across the batches: 0 to 11999 are the lines and 12000 is the exit, so the
      // third batch holds 12001 - 10000 = 2001 events.
      if (next < 12000) {
        ASSERT_EQ(line_of(event), std::to_string(next));
      } else {
        EXPECT_EQ(std::get<ExitEvent>(event).code, 3);
      }
      ++next;
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{5000, 5000, 2001}));
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_TRUE(queue.take(5000).empty());
}

TEST(EventQueue, CountsWaitingLinesPerJob) {
  EventQueue queue;
  EXPECT_EQ(queue.post(LineEvent{"job1", "a"}), 1u);
  EXPECT_EQ(queue.post(LineEvent{"job2", "b"}), 1u);
  EXPECT_EQ(queue.post(LineEvent{"job1", "c"}), 2u);
  // Other kinds are not lines, even when they name the job.
  EXPECT_EQ(queue.post(ExitEvent{"job1", 0}), 0u);
  EXPECT_EQ(queue.post(ThumbnailEvent{"job1", "u", "png"}), 0u);
  EXPECT_EQ(queue.post(UpdateLineEvent{"job1"}), 0u);
  EXPECT_EQ(queue.lines_waiting("job1"), 2u);
  EXPECT_EQ(queue.lines_waiting("job2"), 1u);
  EXPECT_EQ(queue.lines_waiting("job3"), 0u);
  // Three lines and three events of other kinds: size counts them all, unlike lines_waiting.
  EXPECT_EQ(queue.size(), 6u);

  ASSERT_EQ(queue.take(2).size(), 2u);  // "a" and "b"
  EXPECT_EQ(queue.lines_waiting("job1"), 1u);
  EXPECT_EQ(queue.lines_waiting("job2"), 0u);
  EXPECT_EQ(queue.post(LineEvent{"job2", "d"}), 1u);
  queue.take(100);
  EXPECT_EQ(queue.lines_waiting("job1"), 0u);
  EXPECT_EQ(queue.lines_waiting("job2"), 0u);
}

// Many producers and one consumer that takes while they post: every event
// arrives once, each producer's in its own order, and the counts end at 0.
// Run under ThreadSanitizer too.
TEST(EventQueue, ManyProducersOneConsumer) {
  constexpr int PRODUCERS = 8;
  constexpr int PER_PRODUCER = 5000;
  EventQueue queue;
  std::atomic<int> finished{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < PRODUCERS; ++p) {
    producers.emplace_back([&queue, &finished, p] {
      const std::string iid = "job" + std::to_string(p);
      for (int i = 0; i < PER_PRODUCER; ++i) {
        queue.post(LineEvent{iid, std::to_string(i)});
        if (i % 1000 == 0) queue.post(EngineEvent{iid, std::to_string(i)});
        (void)queue.lines_waiting(iid);
      }
      queue.post(ExitEvent{iid, p});
      finished.fetch_add(1);
    });
  }

  std::map<std::string, int> next_line;
  std::map<std::string, bool> exited;
  int lines = 0;
  for (;;) {
    // Read before take: a producer raises finished after its last post, so an empty batch after
    // that proves the queue drained. Read after take, it could already count a producer whose last
    // events came in between, and the loop would end with them still queued.
    const bool all_posted = finished.load() == PRODUCERS;
    const std::vector<Event> taken = queue.take(5000);
    ASSERT_LE(taken.size(), 5000u);
    for (const Event& event : taken) {
      if (const auto* line = std::get_if<LineEvent>(&event)) {
        ASSERT_FALSE(exited[line->iid]) << "a line after its exit";
        ASSERT_EQ(line->line, std::to_string(next_line[line->iid]++)) << line->iid;
        ++lines;
      } else if (const auto* exit = std::get_if<ExitEvent>(&event)) {
        // next_line grew by one with each line of this job, so it equals PER_PRODUCER only once
        // all 5000 have been taken.
        ASSERT_EQ(next_line[exit->iid], PER_PRODUCER) << "the exit before all lines of " << exit->iid;
        exited[exit->iid] = true;
      }
    }
    if (all_posted && taken.empty()) break;
    if (taken.empty()) std::this_thread::yield();
  }
  // The threads hold references to queue and finished, so they must end before those locals do.
  for (std::thread& t : producers) t.join();

  EXPECT_EQ(lines, PRODUCERS * PER_PRODUCER);
  EXPECT_EQ(exited.size(), static_cast<std::size_t>(PRODUCERS));
  for (int p = 0; p < PRODUCERS; ++p) EXPECT_EQ(queue.lines_waiting("job" + std::to_string(p)), 0u);
  EXPECT_EQ(queue.size(), 0u);
}

}  // namespace
}  // namespace pelmora
