/*
 * Wraps dlopen and dlsym; RTLD_NOW makes an unresolved function fail the load, not a later call.
 */
#include "platform/shared_library_posix.h"

#include <dlfcn.h>

namespace pelmora::platform {

void* load_for_process(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

void* function_address(void* library, const char* name) { return dlsym(library, name); }

}  // namespace pelmora::platform
