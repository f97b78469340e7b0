/*
 * Looks the functions up by name at run time; one missing symbol fails the whole load.
 */
#include "platform/curl_api.h"
#include "platform/shared_library_posix.h"

namespace pelmora::platform {

const CurlApi* load_curl() {
  void* library = load_for_process("libcurl.so.4");
  if (!library) return nullptr;
  // Static because callers keep the returned pointer. A partly filled table is not handed out.
  static CurlApi loaded{};
  if (!resolve(library, "curl_global_init", loaded.global_init) ||
      !resolve(library, "curl_easy_init", loaded.easy_init) ||
      !resolve(library, "curl_easy_setopt", loaded.easy_setopt) ||
      !resolve(library, "curl_easy_perform", loaded.easy_perform) ||
      !resolve(library, "curl_easy_getinfo", loaded.easy_getinfo) ||
      !resolve(library, "curl_easy_cleanup", loaded.easy_cleanup))
    return nullptr;
  return &loaded;
}

}  // namespace pelmora::platform
