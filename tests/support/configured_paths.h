// The folders this build of the tests was configured with, as the build
// machine names them.
#pragma once

namespace pelmora::test {

// The top of the build tree.
const char* configured_build_dir();
// tests/support in the source tree.
const char* configured_support_dir();

}  // namespace pelmora::test
