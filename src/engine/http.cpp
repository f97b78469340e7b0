#include "engine/http.h"

#include <algorithm>
#include <memory>

#include "platform/curl_api.h"

namespace pelmora {

using platform::curl_api;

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
  const platform::CurlApi* api = curl_api();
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
