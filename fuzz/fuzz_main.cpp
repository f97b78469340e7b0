// One libFuzzer binary per target: PELMORA_FUZZ_TARGET names the function of
// fuzz.h that this binary runs.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    pelmora::fuzz::PELMORA_FUZZ_TARGET(pelmora::fuzz::Data(data, size));
  } catch (const pelmora::fuzz::Violation& v) {
    std::fprintf(stderr, "fuzz target %s: invariant violated: %s\n", PELMORA_FUZZ_TARGET_NAME, v.what());
    std::abort();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz target %s: exception escaped: %s\n", PELMORA_FUZZ_TARGET_NAME, e.what());
    std::abort();
  }
  return 0;
}
