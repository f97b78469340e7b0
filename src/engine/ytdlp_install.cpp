/*
 * Fetches the published checksum list, streams the matching yt-dlp program into a ".part" file
 * while hashing it, and moves that file into place only when the digests agree. install_ytdlp
 * drives the sequence: checksum_for picks the expected digest before any program byte is
 * requested, so a release without a sum costs one small request. Each failure returns early with
 * its outcome, and PartFile's destructor then clears the partial download. ytdlp_releases_base
 * prepares the base address that a request is expected to carry, without a trailing slash, since
 * paths are appended starting with "/".
 */
#include "engine/ytdlp_install.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "engine/http.h"
#include "engine/unicode_text.h"
#include "platform/error.h"
#include "platform/move_file.h"
#include "platform/sha256.h"
#include "platform/utf8_path.h"

namespace pelmora {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSums = "SHA2-256SUMS";

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != prefix[i]) return false;
  return true;
}

// Removes the part file however the install ends, unless it was moved into
// place.
struct PartFile {
  fs::path path;
  bool keep = false;
  // The error_code overload keeps a failed removal from throwing out of a destructor; a file that
  // was never created is no error either.
  ~PartFile() {
    std::error_code ec;
    if (!keep) fs::remove(path, ec);
  }
};

InstallResult failure(InstallOutcome outcome, std::string detail, long status = 0) {
  InstallResult r;
  r.outcome = outcome;
  r.status = status;
  r.detail = std::move(detail);
  return r;
}

}  // namespace

std::string ytdlp_releases_base(const std::optional<std::string>& override_base) {
  std::string base(YTDLP_RELEASES);
  if (override_base) {
    const std::string_view v = strip_space(*override_base);
    bool accepted = starts_with_ci(v, "https://") && v.size() > 8;
    for (std::string_view local : {"http://127.0.0.1", "http://[::1]", "http://localhost"}) {
      // The host ends there: a port, a path or nothing follows.
      if (starts_with_ci(v, local) &&
          (v.size() == local.size() || v[local.size()] == ':' || v[local.size()] == '/'))
        accepted = true;
    }
    if (accepted) base = v;
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string_view ytdlp_asset_name() {
#if defined(_WIN32)
  return "yt-dlp.exe";
#elif defined(__aarch64__)
  return "yt-dlp_linux_aarch64";
#else
  return "yt-dlp_linux";
#endif
}

std::string_view ytdlp_file_name() {
#ifdef _WIN32
  return "yt-dlp.exe";
#else
  return "yt-dlp";
#endif
}

// Takes the first well-formed line whose name equals `file` exactly: a search for "yt-dlp_linux"
// passes over "yt-dlp_linux_aarch64". Malformed lines are skipped, not treated as errors.
std::optional<std::string> checksum_for(std::string_view sums, std::string_view file) {
  while (!sums.empty()) {
    const std::size_t end = sums.find('\n');
    std::string_view line = sums.substr(0, end);
    // A last line without a newline consumes the rest, which ends the loop.
    sums.remove_prefix(end == std::string_view::npos ? sums.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // 64 digits, one separator and at least one character of a name make 66; this also keeps the
    // index 64 below in range.
    if (line.size() < 66) continue;
    const std::string_view digest = line.substr(0, 64);
    bool hex = true;
    for (char c : digest) hex = hex && is_hex_digit(c);
    if (!hex || (line[64] != ' ' && line[64] != '\t')) continue;
    std::string_view name = line.substr(65);
    // With two blanks after the digest, position 65 holds the second one; in binary-mode lists a
    // "*" stands there. One such character is dropped, the rest is the name.
    if (!name.empty() && (name[0] == ' ' || name[0] == '*')) name.remove_prefix(1);
    if (name != file) continue;
    std::string result;
    for (char c : digest) result += lower(c);
    return result;
  }
  return std::nullopt;
}

InstallResult install_ytdlp(const InstallRequest& request) {
  const std::string sums_url = request.releases_base + "/latest/download/" + std::string(kSums);
  const auto sums = http_get({.url = sums_url,
                              .user_agent = "Pelmora",
                              .timeout = request.timeout,
                              .max_body = 64 << 10,
                              .proxy = request.proxy});
  if (!sums) return failure(InstallOutcome::network, sums_url);
  // A list cut off at the 64 KiB limit counts as a failure even with a 2xx status, as the wanted
  // line might be missing.
  if (sums->status < 200 || sums->status > 299 || sums->truncated)
    return failure(InstallOutcome::http_status, sums_url, sums->status);
  const std::string_view asset = ytdlp_asset_name();
  const std::optional<std::string> expected = checksum_for(sums->body, asset);
  if (!expected) return failure(InstallOutcome::no_checksum, sums_url);

  // The program of the release the sums came from: "latest" may move on
  // between the two requests, the folder they were redirected to does not.
  std::string asset_url = request.releases_base + "/latest/download/" + std::string(asset);
  // The 12 characters of the list's name are cut off and the slash before them stays, so
  // ".../SHA2-256SUMS" becomes ".../yt-dlp_linux". An address that ends otherwise leaves the
  // "latest" one in use.
  if (sums->url.size() > kSums.size() && sums->url.ends_with("/" + std::string(kSums)))
    asset_url = sums->url.substr(0, sums->url.size() - kSums.size()) + std::string(asset);

  std::error_code ec;
  fs::create_directories(request.dir, ec);
  const fs::path target = request.dir / platform::from_utf8(std::string(ytdlp_file_name()));
  // Declared before `out`, so destroyed after it: on an early return the stream is closed before
  // the file is removed, which Windows needs.
  PartFile part{fs::path(target) += ".part"};
  std::ofstream out(part.path, std::ios::binary | std::ios::trunc);
  if (!out) {
    // A failure to make the folder is the likelier cause, so it is reported in preference to the
    // open error.
    const std::error_code why = ec ? ec : std::error_code(errno, std::generic_category());
    return failure(InstallOutcome::file_error, platform::to_utf8(part.path) + ": " + why.message());
  }
  // Optional so that the constructor can run inside the try block while the object outlives it.
  std::optional<platform::Sha256> digest;
  std::string digest_error;
  try {
    digest.emplace();
  } catch (const std::exception& e) {
    return failure(InstallOutcome::file_error, e.what());
  }
  bool written = true;
  const auto body = http_get({.url = asset_url,
                              .user_agent = "Pelmora",
                              .timeout = request.timeout,
                              .max_body = std::size_t(512) << 20,
                              .proxy = request.proxy,
                              .on_body =
                                  [&](std::string_view piece) {
                                    // Nothing may leave a callback of the HTTP library.
                                    try {
                                      digest->update(piece);
                                    } catch (const std::exception& e) {
                                      digest_error = e.what();
                                      return false;
                                    }
                                    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                                    // Stays false after the first failed write; returning it asks
                                    // for the transfer to stop.
                                    written = written && static_cast<bool>(out);
                                    return written;
                                  },
                              .on_progress = request.on_progress});
  // Closing flushes the last buffered bytes, so a full disk may show only here; `out` is tested
  // again below for that.
  out.close();
  // Local faults are examined before the transfer's own result, so a download stopped by the
  // callback is reported as a file error, not a network one.
  if (!digest_error.empty()) return failure(InstallOutcome::file_error, digest_error);
  if (!written || !out)
    return failure(InstallOutcome::file_error, platform::to_utf8(part.path) + ": " +
                                                   std::error_code(errno, std::generic_category()).message());
  if (!body) return failure(InstallOutcome::network, asset_url);
  if (body->status < 200 || body->status > 299 || body->truncated)
    return failure(InstallOutcome::http_status, asset_url, body->status);
  std::string actual;
  try {
    actual = digest->hex_digest();
  } catch (const std::exception& e) {
    return failure(InstallOutcome::file_error, e.what());
  }
  // A case-sensitive comparison, which is why checksum_for lowers the published digits.
  if (actual != *expected)
    return failure(InstallOutcome::checksum_mismatch,
                   asset_url + ": SHA-256 " + actual + ", published " + *expected);

  // Mode 0755, set before the move so that the program never appears under its final name without
  // it. The call also resets `ec`, dropping any earlier error from making the folder.
  fs::permissions(part.path,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ec);
  if (ec) return failure(InstallOutcome::file_error, platform::to_utf8(part.path) + ": " + ec.message());
  if (!platform::move_replacing(part.path, target))
    return failure(InstallOutcome::file_error, platform::to_utf8(target) + ": cannot be replaced");
  // Reached only after the move; every return above leaves it false, and the part file is deleted.
  part.keep = true;
  InstallResult result;
  result.outcome = InstallOutcome::installed;
  result.path = target;
  result.detail = asset_url;
  return result;
}

}  // namespace pelmora
