// A second program for the single-instance tests: claims the instance of the
// data folder named by its argument, prints "held" (or "not first: …"), and
// keeps it until it is killed (at most two minutes).
#include <windows.h>

#include <cstdio>

#include "platform/single_instance.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const pelmora::platform::InstanceClaim claim = pelmora::platform::claim_instance(argv[1]);
  if (claim.result != pelmora::platform::InstanceClaim::Result::first) {
    std::printf("not first: %s\n", claim.error.c_str());
    std::fflush(stdout);
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  Sleep(120000);
  return 0;
}
