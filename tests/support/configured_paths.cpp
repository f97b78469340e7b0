// The folders differ from one clone to the next and are compiled into this
// file alone: built in another folder, the sources miss the compiler cache
// here and nowhere else.
#include "support/configured_paths.h"

namespace pelmora::test {

const char* configured_build_dir() { return PELMORA_BUILD_DIR; }
const char* configured_support_dir() { return PELMORA_TEST_SUPPORT_DIR; }

}  // namespace pelmora::test
