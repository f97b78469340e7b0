// A small HTTP(S) GET client on libcurl for the release query and the covers.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace pelmora {

struct HttpRequest {
  std::string url;
  std::string user_agent;
  // Applies to connecting and, separately, to every wait for more data.
  std::chrono::seconds timeout{10};
  // Reading stops once the body has more than this many bytes; the response
  // then has `truncated` set and holds the first max_body + 1 bytes.
  std::size_t max_body = std::size_t(64) << 20;
  // Empty: the system's proxy settings (on POSIX the http_proxy, https_proxy
  // and no_proxy variables). Otherwise the proxy that both plain and secure
  // requests go through.
  std::string proxy;
};

struct HttpResponse {
  long status = 0;  // the final status after redirects
  std::string body;
  bool truncated = false;
};

// Makes the HTTP library ready: loads it where it is loaded on first use and
// initialises it, once per process. False when it cannot be loaded; every
// request then fails as a transport failure. The first call takes some
// milliseconds. Call it from the thread that starts the workers, before they
// make requests: a request then never loads a library while the process
// ends around it.
bool prepare_http();

// Sends a GET request, following redirects (http and https only) and
// verifying certificates. Returns nullopt for a failure of the transport:
// no connection, a time-out, a TLS error, an address of another scheme. An
// HTTP error status is a response like any other. Blocks; thread-safe.
std::optional<HttpResponse> http_get(const HttpRequest& request);

}  // namespace pelmora
