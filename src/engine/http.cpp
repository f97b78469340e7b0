/*
 * Performs each GET on a fresh libcurl handle, calling the library through a table of functions.
 * http_get sets the options and blocks in easy_perform, which calls back into on_body and
 * on_transfer. The callbacks get plain pointers to the request and to a Sink on http_get's stack,
 * both of which outlive the transfer.
 */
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
  const HttpRequest* request;
  std::size_t received = 0;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t max_body = sink->request->max_body;
  const size_t n = size * count;
  // Takes one byte beyond the limit, to tell a full body from a larger one: with max_body 10 and 8
  // received, a piece of 5 yields 3, which makes 11 and counts as truncated.
  const size_t taken = std::min(n, max_body + 1 - sink->received);
  sink->received += taken;
  if (sink->request->on_body) {
    // Returning less than the piece's size makes libcurl fail with a write error; truncated stays
    // false, so http_get reports a failure.
    if (!sink->request->on_body(std::string_view(data, taken))) return 0;
  } else {
    sink->response->body.append(data, taken);
  }
  if (sink->received > max_body) {
    sink->response->truncated = true;
    return 0;  // aborts the transfer: the rest is never read
  }
  return n;
}

int on_transfer(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
  const auto* request = static_cast<const HttpRequest*>(user);
  request->on_progress(static_cast<std::uint64_t>(std::max<curl_off_t>(done, 0)),
                       static_cast<std::uint64_t>(std::max<curl_off_t>(total, 0)));
  // Any other value would abort the transfer.
  return 0;
}

}  // namespace

std::optional<HttpResponse> http_get(const HttpRequest& request) {
  const platform::CurlApi* api = curl_api();
  if (!api) return std::nullopt;
  std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init(), CurlDeleter{api->easy_cleanup});
  if (!curl) return std::nullopt;
  HttpResponse response;
  Sink sink{&response, &request};
  CURL* c = curl.get();
  const long seconds = static_cast<long>(request.timeout.count());
  api->easy_setopt(c, CURLOPT_URL, request.url.c_str());
  api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  api->easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  // Keeps libcurl from using signals for time-outs, which is needed when requests run on several
  // threads.
  api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, seconds);
  // Gives up when less than one byte per second arrives for the whole timeout. There is no limit
  // on the total time, so a slow but moving download may finish.
  api->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
  api->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.proxy.empty()) api->easy_setopt(c, CURLOPT_PROXY, request.proxy.c_str());
  api->easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  api->easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (request.on_progress) {
    api->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_transfer);
    api->easy_setopt(c, CURLOPT_XFERINFODATA, &request);
    api->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode rc = api->easy_perform(c);
  // A write error with truncated set is the stop on_body asked for at the limit, so the response
  // still counts.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && response.truncated)) return std::nullopt;
  api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  const char* url = nullptr;
  // The address belongs to the handle and is copied before the handle is cleaned up on return.
  if (api->easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) response.url = url;
  return response;
}

}  // namespace pelmora
