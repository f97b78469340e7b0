/*
 * Downloads a picture into memory and pipes it through an ffmpeg child process that answers with a
 * PNG. Both scheme checks come before any network access, and each step that fails ends the call
 * with nullopt.
 */
#include "engine/thumbnail.h"

#include "engine/http.h"
#include "engine/links.h"
#include "platform/run_capture.h"
#include "platform/utf8_path.h"

namespace pelmora {

std::optional<std::string> fetch_thumbnail(const std::string& url, const std::filesystem::path& ffmpeg,
                                           int width, int height, const std::string& proxy,
                                           std::chrono::seconds timeout) {
  if (!has_http_scheme(url)) return std::nullopt;
  // Covers never go through SOCKS proxies.
  if (!proxy.empty() && !has_http_scheme(proxy)) return std::nullopt;

  auto response = http_get({.url = url,
                            .user_agent = "Mozilla/5.0",
                            .timeout = timeout,
                            .max_body = THUMBNAIL_MAX_BYTES,
                            .proxy = proxy});
  if (!response || response->truncated || response->status < 200 || response->status > 299)
    return std::nullopt;

  const std::string size = std::to_string(width) + ":" + std::to_string(height);
  // With a 1280x720 picture and a 160x120 box, the scaling gives about 213x120 and the crop keeps
  // the middle 160x120. The protocol whitelist stops ffmpeg from opening files or addresses that
  // the downloaded data may name.
  const std::vector<std::string> command = {
      platform::to_utf8(ffmpeg),
      "-v",
      "error",
      "-protocol_whitelist",
      "pipe",
      "-i",
      "pipe:0",
      "-frames:v",
      "1",
      "-vf",
      "scale=" + size + ":force_original_aspect_ratio=increase,crop=" + size,
      "-f",
      "image2pipe",
      "-c:v",
      "png",
      "pipe:1",
  };
  auto result = platform::run_capture(command, timeout, std::move(response->body));
  if (!result || result->timed_out) return std::nullopt;
  // No exit status is checked here, so the signature decides whether ffmpeg delivered a picture.
  if (!result->out.starts_with("\x89PNG")) return std::nullopt;
  return std::move(result->out);
}

}  // namespace pelmora
