// A small HTTP(S) GET client on libcurl for the release query and the covers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
  // When set, the body goes piece by piece to this function instead of into
  // the response (max_body still counts it); returning false ends the
  // transfer, which then fails. Runs on the requesting thread.
  std::function<bool(std::string_view piece)> on_body;
  // When set, called as the body arrives with the bytes so far and the
  // announced total (0 when unknown). Runs on the requesting thread.
  std::function<void(std::uint64_t done, std::uint64_t total)> on_progress;
};

struct HttpResponse {
  long status = 0;  // the final status after redirects
  std::string url;  // the final address after redirects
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
