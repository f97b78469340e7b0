#include "engine/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace pelmora {
namespace {

// The part of libcurl a request uses.
struct Curl {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
};

#ifdef _WIN32
const Curl* load_curl() {
  static const Curl curl{&curl_global_init,  &curl_easy_init,    &curl_easy_setopt,
                         &curl_easy_perform, &curl_easy_getinfo, &curl_easy_cleanup};
  return &curl;
}
#else
// On POSIX systems libcurl, and the two dozen libraries it brings along (TLS,
// Kerberos, LDAP, SSH, IDN…), are loaded by the first request instead of by
// the program's start: mapping and relocating them cost as much CPU as a
// tenth of the whole start-up, for a cover or a release query that comes
// later or never. Null when the library cannot be loaded.
template <typename F>
bool resolve(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

const Curl* load_curl() {
  static const Curl* const curl = []() -> const Curl* {
    // The library stays loaded for the life of the process.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Curl loaded{};
    if (!resolve(library, "curl_global_init", loaded.global_init) ||
        !resolve(library, "curl_easy_init", loaded.easy_init) ||
        !resolve(library, "curl_easy_setopt", loaded.easy_setopt) ||
        !resolve(library, "curl_easy_perform", loaded.easy_perform) ||
        !resolve(library, "curl_easy_getinfo", loaded.easy_getinfo) ||
        !resolve(library, "curl_easy_cleanup", loaded.easy_cleanup))
      return nullptr;
    return &loaded;
  }();
  return curl;
}
#endif

// The library, loaded and initialised once for the process; null when it
// cannot be loaded.
const Curl* curl_api() {
  static const Curl* const curl = [] {
    const Curl* loaded = load_curl();
    if (loaded && loaded->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      return static_cast<const Curl*>(nullptr);
    return loaded;
  }();
  return curl;
}

}  // namespace

bool prepare_http() { return curl_api() != nullptr; }

namespace {

struct CurlDeleter {
  void (*cleanup)(CURL*);
  void operator()(CURL* c) const { cleanup(c); }
};

struct Sink {
  HttpResponse* response;
  std::size_t max_body;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::string& body = sink->response->body;
  const size_t n = size * count;
  const size_t room = sink->max_body + 1 - body.size();
  body.append(data, std::min(n, room));
  if (body.size() > sink->max_body) {
    sink->response->truncated = true;
    return 0;  // aborts the transfer: the rest is never read
  }
  return n;
}

}  // namespace

std::optional<HttpResponse> http_get(const HttpRequest& request) {
  const Curl* api = curl_api();
  if (!api) return std::nullopt;
  std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init(), CurlDeleter{api->easy_cleanup});
  if (!curl) return std::nullopt;
  HttpResponse response;
  Sink sink{&response, request.max_body};
  CURL* c = curl.get();
  const long seconds = static_cast<long>(request.timeout.count());
  api->easy_setopt(c, CURLOPT_URL, request.url.c_str());
  api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  api->easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, seconds);
  api->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
  api->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.proxy.empty()) api->easy_setopt(c, CURLOPT_PROXY, request.proxy.c_str());
  api->easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  api->easy_setopt(c, CURLOPT_WRITEDATA, &sink);

  CURLcode rc = api->easy_perform(c);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && response.truncated)) return std::nullopt;
  api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace pelmora
