/*
 * Fills the table with the linked functions' addresses, so loading cannot fail here.
 */
#include "platform/curl_api.h"

namespace pelmora::platform {

const CurlApi* load_curl() {
  static const CurlApi curl{&curl_global_init,  &curl_easy_init,    &curl_easy_setopt,
                            &curl_easy_perform, &curl_easy_getinfo, &curl_easy_cleanup};
  return &curl;
}

}  // namespace pelmora::platform
