// Fetching a video's cover and turning it into a PNG of the card's size.
//
// Covers are optional: every failure gives no image and nothing else.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace pelmora {

// The largest cover accepted, in bytes.
inline constexpr std::size_t THUMBNAIL_MAX_BYTES = 8388608;

// Downloads the image at `url` (http or https only) and has `ffmpeg` scale it
// to cover a `width` x `height` box, keeping its proportions, and cut the
// centred box out of it. Returns the PNG's bytes, or nullopt on any failure:
// another scheme, a transport failure, an HTTP status outside 2xx, a body of
// more than THUMBNAIL_MAX_BYTES, ffmpeg failing or taking longer than
// `timeout`, output that is not a PNG.
//
// `proxy` is the job's proxy option: empty means the system's proxy
// settings; an http(s) proxy is used for both schemes; any other kind (SOCKS)
// gives nullopt without touching the network. `timeout` applies to connecting,
// to every wait for data, and to ffmpeg's whole run.
//
// Blocks; touches no shared state, so any number may run at once on worker
// threads.
std::optional<std::string> fetch_thumbnail(const std::string& url, const std::filesystem::path& ffmpeg,
                                           int width, int height, const std::string& proxy = "",
                                           std::chrono::seconds timeout = std::chrono::seconds(10));

}  // namespace pelmora
