// The part of libcurl the program uses, loaded and initialised once for the
// process. On Windows the program links libcurl; on POSIX systems it loads
// libcurl, and the two dozen libraries it brings along (TLS, Kerberos, LDAP,
// SSH, IDN…), when first needed: at start they cost about a tenth of the
// start-up's CPU, for a cover or a release query that comes later or never.
#pragma once

#include <curl/curl.h>

namespace pelmora::platform {

struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
};

// The library, loaded and initialised at the first call; null when it cannot
// be loaded or initialised. Thread-safe; the first call takes milliseconds.
const CurlApi* curl_api();

// The functions, loaded but not initialised; null when they cannot be loaded.
// Called once, by curl_api(), which keeps the result.
const CurlApi* load_curl();

}  // namespace pelmora::platform
