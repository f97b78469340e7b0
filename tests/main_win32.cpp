// The entry point of the Windows test programs. It ends the process without
// running the DLLs' detach handlers: under Wine, Tcl's now and then never
// returns from them, and a test program that passed would hang until CTest's
// time limit. Every test has finished and reported by then; the streams are
// flushed first.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  return status;
}
