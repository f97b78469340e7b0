// Where a finished file lands: its own name when free or when the file there
// came from the same address, else the first free numbered name; and the
// record of where a file came from.
#include "engine/placement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

TEST(Placement, NumberedNamesGoBeforeTheExtension) {
  EXPECT_EQ(numbered_name("/d/clip [clip].mp4", 1), fs::path("/d/clip [clip].mp4"));
  EXPECT_EQ(numbered_name("/d/clip [clip].mp4", 2), fs::path("/d/clip [clip] (2).mp4"));
  EXPECT_EQ(numbered_name("/d/Song [a] 720p.mp4", 12), fs::path("/d/Song [a] 720p (12).mp4"));
  EXPECT_EQ(numbered_name("/d/noext", 3), fs::path("/d/noext (3)"));
}

class Place : public testing::Test {
 protected:
  // A finished file in the job's own folder.
  fs::path finished(const std::string& content) {
    const fs::path f = dir / ".pelmora-tmp" / "abc" / ".out" / ("n" + std::to_string(++count_));
    test::write_file(f, content);
    return f;
  }
  test::TempDir dir;
  const fs::path wanted = dir / "clip [clip].mp4";

 private:
  int count_ = 0;
};

TEST_F(Place, AFreeNameIsTakenAndRecorded) {
  EXPECT_EQ(place_file(finished("one"), wanted, "http://a/clip.mp4"), wanted);
  EXPECT_EQ(test::read_file(wanted), "one");
  EXPECT_EQ(recorded_source(wanted), "http://a/clip.mp4");
}

TEST_F(Place, AnotherAddressGetsTheFirstFreeNumberedName) {
  ASSERT_TRUE(place_file(finished("one"), wanted, "http://a/clip.mp4"));
  EXPECT_EQ(place_file(finished("two"), wanted, "http://b/clip.mp4"), numbered_name(wanted, 2));
  // A file without a record is from an unknown address: never replaced.
  test::write_file(numbered_name(wanted, 3), "theirs");
  EXPECT_EQ(place_file(finished("four"), wanted, "http://c/clip.mp4"), numbered_name(wanted, 4));
  EXPECT_EQ(test::read_file(wanted), "one");
  EXPECT_EQ(test::read_file(numbered_name(wanted, 2)), "two");
  EXPECT_EQ(test::read_file(numbered_name(wanted, 3)), "theirs");
  EXPECT_EQ(recorded_source(numbered_name(wanted, 2)), "http://b/clip.mp4");
  EXPECT_EQ(recorded_source(numbered_name(wanted, 3)), std::nullopt);
}

TEST_F(Place, TheSameAddressOrARepeatedRunsFileIsReplaced) {
  ASSERT_TRUE(place_file(finished("one"), wanted, "http://a/clip.mp4"));
  ASSERT_TRUE(place_file(finished("two"), wanted, "http://b/clip.mp4"));
  EXPECT_EQ(place_file(finished("newer"), wanted, "http://b/clip.mp4"), numbered_name(wanted, 2));
  EXPECT_EQ(test::read_file(numbered_name(wanted, 2)), "newer");
  // A file the repeated run named is replaced whatever its record says.
  test::write_file(dir / "mine.mp4", "old");
  EXPECT_EQ(place_file(finished("new"), dir / "mine.mp4", "http://c/", {dir / "mine.mp4"}), dir / "mine.mp4");
  EXPECT_EQ(test::read_file(dir / "mine.mp4"), "new");
}

TEST_F(Place, ARecordCountsOnlyForTheFileItWasMadeFor) {
  ASSERT_TRUE(place_file(finished("one"), wanted, "http://a/clip.mp4"));
  // The user put another file of that name there since.
  test::write_file(wanted, "another, longer file");
  EXPECT_EQ(recorded_source(wanted), std::nullopt);
  EXPECT_EQ(place_file(finished("two"), wanted, "http://a/clip.mp4"), numbered_name(wanted, 2));
}

}  // namespace
}  // namespace pelmora
