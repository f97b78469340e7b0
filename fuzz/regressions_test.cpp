// Every input that ever made a fuzz target fail (fuzz/regressions/<target>/)
// and every seed of its corpus (fuzz/corpus/<target>/), run through the
// target's checks on every run of the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz.h"
#include "support/support.h"

namespace pelmora::fuzz {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps each byte as stored, line endings included, so the target sees the file's
// exact contents. A file that cannot be opened gives an empty vector, which then runs as an empty
// input.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzInputs : public testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, PassTheChecksOfTheirTarget) {
  const Target& target = GetParam();
  int inputs = 0;
  for (const char* kind : {"regressions", "corpus"}) {
    const fs::path dir = test::support_dir().parent_path().parent_path() / "fuzz" / kind / target.name;
    // Either folder may be absent for a target; the count after the loops fails the test only when
    // both together gave no file.
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const std::vector<std::uint8_t> bytes = read_bytes(entry.path());
      ++inputs;
      // Catching inside the loop lets the remaining inputs run after one has failed, and the
      // message names the file.
      try {
        target.run(bytes);
      } catch (const Violation& v) {
        ADD_FAILURE() << entry.path().string() << ": " << v.what();
      } catch (const std::exception& e) {
        ADD_FAILURE() << entry.path().string() << ": exception escaped: " << e.what();
      }
    }
  }
  EXPECT_GT(inputs, 0) << "no inputs for " << target.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, testing::ValuesIn(TARGETS),
                         [](const testing::TestParamInfo<Target>& info) {
                           // This becomes part of the test's name, so a target's name may hold
                           // only ASCII letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace pelmora::fuzz
