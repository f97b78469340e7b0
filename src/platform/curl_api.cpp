/*
 * Loads and initialises in a static's initialiser, so concurrent first callers wait and a failure
 * is kept.
 */
#include "platform/curl_api.h"

namespace pelmora::platform {

const CurlApi* curl_api() {
  static const CurlApi* const curl = []() -> const CurlApi* {
    const CurlApi* loaded = load_curl();
    if (!loaded || loaded->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return loaded;
  }();
  return curl;
}

}  // namespace pelmora::platform
