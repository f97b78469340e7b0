// Installing the standalone yt-dlp of this platform from yt-dlp's GitHub
// releases, checked against the release's published SHA-256 sums before it
// is ever run.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// The releases page of yt-dlp; "{base}/latest/download/{file}" is a file of
// the latest release.
inline constexpr std::string_view YTDLP_RELEASES = "https://github.com/yt-dlp/yt-dlp/releases";
// The environment variable that may replace YTDLP_RELEASES, read once at
// start-up, for tests against a local release server.
inline constexpr const char* YTDLP_RELEASES_ENV = "PELMORA_YTDLP_RELEASES";

// The base address of the releases: YTDLP_RELEASES, unless `override_base`
// (the value of YTDLP_RELEASES_ENV) names an https address or an http
// address on this machine (127.0.0.1, [::1] or localhost); any other value
// is ignored, so that the variable cannot send the download to another
// machine without TLS. A trailing "/" is dropped.
std::string ytdlp_releases_base(const std::optional<std::string>& override_base);

// The release file of the standalone build for this platform ("yt-dlp.exe"
// on Windows, "yt-dlp_linux" on Linux on x86-64, "yt-dlp_linux_aarch64" on
// 64-bit ARM), and the name it is installed under ("yt-dlp.exe", "yt-dlp").
std::string_view ytdlp_asset_name();
std::string_view ytdlp_file_name();

// The lower-case SHA-256 digest that a SHA2-256SUMS text gives for `file`
// (lines "{64 hexadecimal digits}  {file}", the name possibly after "*"),
// or absent when no well-formed line names it.
std::optional<std::string> checksum_for(std::string_view sums, std::string_view file);

enum class InstallOutcome {
  installed,          // in place and executable
  checksum_mismatch,  // downloaded, did not match, deleted
  no_checksum,        // the release publishes no sum for this platform's file
  network,            // no connection, a time-out, a TLS error
  http_status,        // the server answered with an error status
  file_error,         // the folder or the file could not be written
};

struct InstallResult {
  InstallOutcome outcome = InstallOutcome::network;
  std::filesystem::path path;  // the installed program (installed only)
  long status = 0;             // the HTTP status (http_status only)
  std::string detail;          // what went wrong, for the log: an address, the system's message
};

struct InstallRequest {
  std::string releases_base;         // see ytdlp_releases_base
  std::filesystem::path dir;         // made when missing
  std::string proxy;                 // the program's proxy option; empty: the system's settings
  std::chrono::seconds timeout{30};  // for connecting and for every wait for more data
  // Bytes of the program so far and its announced size (0 when unknown);
  // called on the installing thread.
  std::function<void(std::uint64_t done, std::uint64_t total)> on_progress;
};

// Downloads "{base}/latest/download/SHA2-256SUMS", then the program from the
// same release (the folder the sums were redirected to), into
// "{dir}/{ytdlp_file_name()}.part", which is never executable, while
// computing its SHA-256. Only when it matches the published sum is the file
// made executable and renamed to "{dir}/{ytdlp_file_name()}", replacing an
// earlier one; otherwise the part file is deleted and nothing of the
// download is left. Blocks; thread-safe (touches only its own files).
InstallResult install_ytdlp(const InstallRequest& request);

}  // namespace pelmora
