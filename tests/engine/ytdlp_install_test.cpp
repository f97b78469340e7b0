/*
 * Table-driven checks of three pieces of the yt-dlp install: picking a file's digest out of a
 * checksum list, choosing the base address for releases, and naming the download for the platform.
 */
#include "engine/ytdlp_install.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelmora {
namespace {

const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(ChecksumFor, FindsTheLineOfTheFile) {
  // The same digest as kDigest in capitals; its case expects kDigest back, so the result has to be
  // in lower case.
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  // A well-formed digest too, so taking the first line instead of the one with the right name
  // would return it and fail the comparison.
  const std::string other = std::string(64, 'f');
  struct Case {
    const char* what;
    std::string sums;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"two blanks", other + "  yt-dlp\n" + kDigest + "  yt-dlp_linux\n", kDigest},
      {"binary mark", kDigest + " *yt-dlp_linux\n", kDigest},
      {"upper case, CR LF", other + "  yt-dlp.exe\r\n" + upper + "  yt-dlp_linux\r\n", kDigest},
      {"last line without a break", kDigest + "  yt-dlp_linux", kDigest},
      {"a longer name only", kDigest + "  yt-dlp_linux.zip\n", std::nullopt},
      {"a shorter name only", kDigest + "  yt-dlp\n", std::nullopt},
      {"a digest too short", kDigest.substr(1) + "  yt-dlp_linux\n", std::nullopt},
      {"not hexadecimal", std::string(64, 'g') + "  yt-dlp_linux\n", std::nullopt},
      {"a path before the name", kDigest + "  dist/yt-dlp_linux\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(checksum_for(c.sums, "yt-dlp_linux"), c.expected) << c.what;
}

TEST(YtdlpReleasesBase, OnlyHttpsOrThisMachineReplacesGithub) {
  const std::string github(YTDLP_RELEASES);
  // An unset and an empty value both give the default. Plain http passes only when the whole host
  // is a loopback name, so 127.0.0.1.example.com falls back, and so does https with no host. An
  // accepted address loses its trailing slash: ".../releases/" becomes ".../releases".
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, github},
      {"", github},
      {"http://127.0.0.1:8080/releases/", "http://127.0.0.1:8080/releases"},
      {"http://127.0.0.1", "http://127.0.0.1"},
      {"http://[::1]:80/r", "http://[::1]:80/r"},
      {"http://localhost:1/r", "http://localhost:1/r"},
      {"https://mirror.example/yt-dlp/releases", "https://mirror.example/yt-dlp/releases"},
      {"http://example.com/releases", github},
      {"http://127.0.0.1.example.com/releases", github},
      {"http://localhost.example.com/r", github},
      {"ftp://127.0.0.1/r", github},
      {"file:///srv/releases", github},
      {"https://", github},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(ytdlp_releases_base(value), expected) << value.value_or("(unset)");
}

TEST(YtdlpAsset, IsTheStandaloneBuildOfThisPlatform) {
#ifdef _WIN32
  EXPECT_EQ(ytdlp_asset_name(), "yt-dlp.exe");
  EXPECT_EQ(ytdlp_file_name(), "yt-dlp.exe");
#elif defined(__x86_64__)
  // Here the two names differ, so they can't be used interchangeably as they could on Windows.
  EXPECT_EQ(ytdlp_asset_name(), "yt-dlp_linux");
  EXPECT_EQ(ytdlp_file_name(), "yt-dlp");
#endif
}

}  // namespace
}  // namespace pelmora
