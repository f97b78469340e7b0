// The installation of yt-dlp against a release server on 127.0.0.1 that is
// laid out as GitHub's: "latest/download/{file}" redirects to the file of
// the latest release.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ytdlp_install.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::LocalServer;
using test::ServerConfig;
using test::ServerRoute;

const std::string kProgram = "#!/bin/sh\necho 2099.01.01\n" + std::string(100000, '#') + "\n";

// kProgram's SHA-256, computed outside the program (sha256sum), so that the
// check is tested against an independent digest on every platform.
// The name the installed program gets on this platform.
#ifdef _WIN32
constexpr char kInstalled[] = "yt-dlp.exe";
#else
constexpr char kInstalled[] = "yt-dlp";
#endif

constexpr char kProgramSha256[] = "a751aa662289e0309390c8278ba99e449be02c06332a8362e38b31295a0420d9";

// A release "2099.01.01" under /{name}/releases whose sums give `digest` for
// this platform's file (no line for it when empty).
void add_release(ServerConfig& config, const std::string& name, const std::string& digest,
                 int asset_status = 200) {
  const std::string base = "/" + name + "/releases";
  const std::string asset(ytdlp_asset_name());
  std::string sums = std::string(64, 'a') + "  yt-dlp.tar.gz\n";
  if (!digest.empty()) sums += digest + "  " + asset + "\n";
  for (const std::string& file : {std::string("SHA2-256SUMS"), asset})
    config.routes[base + "/latest/download/" + file] = {.status = 302,
                                                        .location = base + "/download/2099.01.01/" + file};
  config.routes[base + "/download/2099.01.01/SHA2-256SUMS"] = {.body = sums, .content_type = "text/plain"};
  config.routes[base + "/download/2099.01.01/" + asset] = {.status = asset_status, .body = kProgram};
}

ServerConfig releases() {
  ServerConfig config;
  const std::string good = kProgramSha256;
  add_release(config, "good", good);
  add_release(config, "bad", std::string(64, '0'));
  add_release(config, "unsummed", "");
  add_release(config, "gone", good, 404);
  config.routes["/nothing/releases/latest/download/SHA2-256SUMS"] = {.status = 404, .body = "Not Found"};
  return config;
}

std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    found.push_back(it->path());
  return found;
}

bool requested(const LocalServer& server, const std::string& target) {
  for (const test::ServerRequest& r : server.requests())
    if (r.target == target) return true;
  return false;
}

TEST(InstallYtdlpE2e, PutsTheCheckedProgramInPlaceReadyToRun) {
  LocalServer server(releases());
  test::TempDir dir;
  std::uint64_t last_done = 0, last_total = 0;
  const InstallResult result = install_ytdlp({.releases_base = server.url("/good/releases"),
                                              .dir = dir / "Pelmora" / "bin",
                                              .on_progress = [&](std::uint64_t done, std::uint64_t total) {
                                                last_done = done;
                                                last_total = total;
                                              }});
  ASSERT_EQ(result.outcome, InstallOutcome::installed) << result.detail;
  const fs::path program = dir / "Pelmora" / "bin" / kInstalled;
  EXPECT_EQ(result.path, program);
  EXPECT_EQ(entries(dir / "Pelmora" / "bin"), std::vector<fs::path>{program});
  EXPECT_EQ(test::read_file(program), kProgram);
#ifndef _WIN32
  // The stand-in is a shell script: it runs where a shell runs it.
  std::string out;
  EXPECT_EQ(test::run({program.string()}, &out), 0);
  EXPECT_EQ(out, "2099.01.01\n");
#endif
  EXPECT_EQ(last_done, kProgram.size());
  EXPECT_EQ(last_total, kProgram.size());
  // The program came from the release the sums came from, asked as Pelmora.
  EXPECT_TRUE(requested(server, "/good/releases/download/2099.01.01/" + std::string(ytdlp_asset_name())));
  EXPECT_FALSE(requested(server, "/good/releases/latest/download/" + std::string(ytdlp_asset_name())));
  for (const test::ServerRequest& r : server.requests()) EXPECT_EQ(r.user_agent, "Pelmora");
}

TEST(InstallYtdlpE2e, ReplacesAnEarlierCopy) {
  LocalServer server(releases());
  test::TempDir dir;
  test::write_file(dir / kInstalled, "#!/bin/sh\necho old\n", /*executable=*/true);
  const InstallResult result =
      install_ytdlp({.releases_base = server.url("/good/releases"), .dir = dir.path()});
  ASSERT_EQ(result.outcome, InstallOutcome::installed) << result.detail;
  EXPECT_EQ(test::read_file(dir / kInstalled), kProgram);
}

TEST(InstallYtdlpE2e, GoesThroughTheProxy) {
  // The releases' host exists nowhere: only the proxy (the local server,
  // which answers a proxy request by its path) can answer.
  LocalServer server(releases());
  test::TempDir dir;
  const InstallResult result = install_ytdlp(
      {.releases_base = "http://releases.invalid/good/releases", .dir = dir.path(), .proxy = server.url("")});
  ASSERT_EQ(result.outcome, InstallOutcome::installed) << result.detail;
  EXPECT_EQ(test::read_file(dir / kInstalled), kProgram);
}

TEST(InstallYtdlpE2e, AnythingButAMatchLeavesNothingOnDisk) {
  LocalServer server(releases());
  struct Case {
    const char* base;
    InstallOutcome outcome;
    long status;
    bool program_fetched;  // the program is fetched only once its sum is known
  };
  const Case cases[] = {
      {"/bad", InstallOutcome::checksum_mismatch, 0, true},
      {"/unsummed", InstallOutcome::no_checksum, 0, false},
      {"/gone", InstallOutcome::http_status, 404, true},
      {"/nothing", InstallOutcome::http_status, 404, false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const InstallResult result =
        install_ytdlp({.releases_base = server.url(std::string(c.base) + "/releases"), .dir = dir / "bin"});
    EXPECT_EQ(result.outcome, c.outcome) << c.base;
    EXPECT_EQ(result.status, c.status) << c.base;
    EXPECT_TRUE(entries(dir / "bin").empty()) << c.base;
    EXPECT_EQ(requested(server, std::string(c.base) + "/releases/download/2099.01.01/" +
                                    std::string(ytdlp_asset_name())),
              c.program_fetched)
        << c.base;
  }
}

TEST(InstallYtdlpE2e, NoServerIsANetworkFailure) {
  test::TempDir dir;
  // Nothing listens on port 1 of the loopback address.
  const InstallResult result = install_ytdlp(
      {.releases_base = "http://127.0.0.1:1/r", .dir = dir / "bin", .timeout = std::chrono::seconds(2)});
  EXPECT_EQ(result.outcome, InstallOutcome::network);
  EXPECT_TRUE(entries(dir / "bin").empty());
}

}  // namespace
}  // namespace pelmora
