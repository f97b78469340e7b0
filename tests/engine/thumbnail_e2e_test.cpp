/*
 * Runs fetch_thumbnail against a local HTTP server and checks the PNG it returns by its header or
 * its pixels. The fixture makes the source images once with the real ffmpeg and keeps their folder
 * and the ffmpeg path in static members; config() then points each test's own server at that
 * folder, so the requests of different tests never mix. A hand-driven socket plays the proxy where
 * a test must see the connection itself, and shell scripts replace ffmpeg where its arguments,
 * input or running time matter.
 */
#include "engine/thumbnail.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <memory>

#include "support/server_wait.h"
#include "support/support.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using test::TempDir;

// Width and height from a PNG's IHDR chunk, or {0, 0} when it is none.
std::pair<int, int> png_size(const std::string& png) {
  // The length is checked first because the height ends at byte 24: 8 bytes of signature, 4 of
  // chunk length, 4 of chunk type, then width and height of 4 bytes each.
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  // PNG stores numbers with the high byte first. The cast matters: a width of 160 ends in byte A0,
  // which a signed char would turn into -96, spoiling the upper bits of the result.
  auto be32 = [&](size_t at) {
    int v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// Covers made by ffmpeg once for all tests, served from one folder.
class Covers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that the folder is removed when the suite ends, not during the
    // destruction of statics at program exit.
    dir_ = new TempDir;
    ffmpeg_ = test::require_tool("ffmpeg").string();
    // ASSERT_EQ returns from the lambda alone, so one failed image does not stop the making of the
    // others.
    auto make = [](const std::vector<std::string>& args) {
      std::vector<std::string> argv = {ffmpeg_, "-v", "error", "-y"};
      argv.insert(argv.end(), args.begin(), args.end());
      ASSERT_EQ(test::run(argv), 0);
    };
    // 1280x720 has the same 16:9 shape as the 160x90 box most tests ask for, so the picture fits
    // it without losing an edge.
    const std::string frame = "testsrc=size=1280x720:rate=1";
    // The generated source has no end; "-frames:v 1" is what makes ffmpeg stop.
    make({"-f", "lavfi", "-i", frame, "-frames:v", "1", (*dir_ / "cover.jpg").string()});
    make({"-f", "lavfi", "-i", frame, "-frames:v", "1", "-c:v", "libwebp", (*dir_ / "cover.webp").string()});
    // A square of three horizontal bands: red (top quarter), green (middle
    // half), blue (bottom quarter).
    make({"-f", "lavfi", "-i",
          "color=c=red:s=320x80[a];color=c=lime:s=320x160[b];color=c=blue:s=320x80[c];[a][b][c]vstack=inputs="
          "3",
          "-frames:v", "1", (*dir_ / "square.png").string()});
    // The JPEG padded with zero bytes after its end to exactly the limit, and
    // one byte more: ffmpeg decodes the image and ignores the rest.
    std::string jpeg = test::read_file(*dir_ / "cover.jpg");
    // Guards the unsigned subtraction below, which would wrap round to a huge padding if the JPEG
    // were larger than the limit.
    ASSERT_LT(jpeg.size(), THUMBNAIL_MAX_BYTES);
    std::string exact = jpeg + std::string(THUMBNAIL_MAX_BYTES - jpeg.size(), '\0');
    test::write_file(*dir_ / "exact.jpg", exact);
    test::write_file(*dir_ / "over.jpg", exact + '\0');
    test::write_file(*dir_ / "garbage.jpg", "this is not an image");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Reads dir_, so it works only between the suite's set-up and tear-down. Plain files come from
  // the root; the routes add answers that a file alone cannot give.
  static ServerConfig config() {
    ServerConfig c;
    c.root = dir_->path();
    // The location is a path without a host, so the client has to resolve it against the address
    // it asked.
    c.routes["/moved"] = {.status = 302, .location = "/cover.jpg"};
    // A 404 whose body is a good image: only the status can refuse it.
    c.routes["/missing"] = {.status = 404, .body_file = dir_->path() / "cover.jpg"};
    c.routes["/stall"] = {.stall = true};
    return c;
  }

  static inline TempDir* dir_ = nullptr;
  static inline std::string ffmpeg_;
};

TEST_F(Covers, JpegAndWebpBecomePngsOfTheTargetSize) {
  LocalServer server(config());
  for (const char* name : {"/cover.jpg", "/cover.webp"}) {
    auto png = fetch_thumbnail(server.url(name), ffmpeg_, 160, 90);
    ASSERT_TRUE(png) << name;
    EXPECT_EQ(png_size(*png), std::make_pair(160, 90)) << name;
  }
  // A shape slightly narrower than 16:9: at 55 rows the cover is about 97.8 columns wide, so the
  // exact width needs cropping after the scaling.
  auto other = fetch_thumbnail(server.url("/cover.jpg"), ffmpeg_, 97, 55);
  ASSERT_TRUE(other);
  EXPECT_EQ(png_size(*other), std::make_pair(97, 55));
  // One request for each of the three fetches; the loop below would pass without checking anything
  // if the list were empty.
  const auto requests = test::wait_for_requests(server, 3);
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) EXPECT_EQ(r.user_agent, "Mozilla/5.0");
}

TEST_F(Covers, ASquareIsScaledToCoverTheBoxAndItsMiddleKept) {
  LocalServer server(config());
  auto png = fetch_thumbnail(server.url("/square.png"), ffmpeg_, 160, 90);
  ASSERT_TRUE(png);
  ASSERT_EQ(png_size(*png), std::make_pair(160, 90));
  // Scaled to 160 x 160 the bands are rows 0-39, 40-119 and 120-159; the
  // middle 90 rows (35-124) keep 5 rows of red, 80 of green and 5 of blue.
  // Squeezing the square instead would leave about 22 rows of red and of
  // blue; cutting from the top would leave no blue.
  TempDir tmp;
  // Decoded back to raw RGB, three bytes a pixel with no header, so a pixel can be found by
  // arithmetic alone: 160 x 90 x 3 = 43200 bytes.
  test::write_file(tmp / "out.png", *png);
  std::string rgb;
  ASSERT_EQ(test::run({ffmpeg_, "-v", "error", "-i", (tmp / "out.png").string(), "-f", "rawvideo", "-pix_fmt",
                       "rgb24", "pipe:1"},
                      &rgb),
            0);
  ASSERT_EQ(rgb.size(), 160u * 90 * 3);
  // Row 1, column 80 starts at byte (160 + 80) * 3 = 720. The wide thresholds allow for small
  // colour shifts from scaling, while a blend of two bands gives '?' and matches none.
  auto colour = [&](int row, int column) {
    const size_t at = (static_cast<size_t>(row) * 160 + static_cast<size_t>(column)) * 3;
    const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
              b = static_cast<unsigned char>(rgb[at + 2]);
    if (r > 200 && g < 60 && b < 60) return 'R';
    if (g > 200 && r < 60 && b < 60) return 'G';
    if (b > 200 && r < 60 && g < 60) return 'B';
    return '?';
  };
  // The bands change at rows 5 and 85, so the sampled rows keep clear of the blended edges. The
  // first, middle and last columns show that the bands span the whole width.
  for (int column : {0, 80, 159}) {
    EXPECT_EQ(colour(1, column), 'R');
    EXPECT_EQ(colour(20, column), 'G');
    EXPECT_EQ(colour(45, column), 'G');
    EXPECT_EQ(colour(70, column), 'G');
    EXPECT_EQ(colour(88, column), 'B');
  }
}

TEST_F(Covers, FollowsARedirect) {
  LocalServer server(config());
  auto png = fetch_thumbnail(server.url("/moved"), ffmpeg_, 160, 90);
  ASSERT_TRUE(png);
  EXPECT_EQ(png_size(*png), std::make_pair(160, 90));
  const auto requests = test::wait_for_requests(server, 2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/cover.jpg");
}

TEST_F(Covers, AnErrorStatusOrAnUndecodableBodyGivesNothing) {
  LocalServer server(config());
  EXPECT_FALSE(fetch_thumbnail(server.url("/missing"), ffmpeg_, 160, 90));
  EXPECT_FALSE(fetch_thumbnail(server.url("/no-such-file.jpg"), ffmpeg_, 160, 90));
  EXPECT_FALSE(fetch_thumbnail(server.url("/garbage.jpg"), ffmpeg_, 160, 90));
}

// The two files differ by a single zero byte that ffmpeg ignores, so only the size check can tell
// them apart, and the limit itself is still allowed.
TEST_F(Covers, ACoverOfExactlyTheLimitIsConvertedOneByteMoreIsNot) {
  LocalServer server(config());
  auto exact = fetch_thumbnail(server.url("/exact.jpg"), ffmpeg_, 160, 90);
  ASSERT_TRUE(exact);
  EXPECT_EQ(png_size(*exact), std::make_pair(160, 90));
  EXPECT_FALSE(fetch_thumbnail(server.url("/over.jpg"), ffmpeg_, 160, 90));
}

TEST_F(Covers, AServerThatStallsGivesNothingAfterTheTimeOut) {
  LocalServer server(config());
  EXPECT_FALSE(fetch_thumbnail(server.url("/stall"), ffmpeg_, 160, 90, "", 1s));
}

TEST_F(Covers, OtherSchemesGiveNothingWithoutNetworkAccess) {
  LocalServer server(config());
  // The file address names a cover that exists, so code that opened it would return a picture and
  // fail the test.
  const std::string addresses[] = {
      "data:image/png;base64,iVBORw0KGgo=",
      "/cover.jpg",
      "cover.jpg",
      "file://" + (dir_->path() / "cover.jpg").string(),
      "ftp://127.0.0.1:" + std::to_string(server.port()) + "/cover.jpg",
  };
  for (const auto& url : addresses) EXPECT_FALSE(fetch_thumbnail(url, ffmpeg_, 160, 90)) << url;
  // Must come before the last fetch, which does reach the server.
  EXPECT_TRUE(server.requests().empty());
  // The scheme is compared without regard to letter case.
  EXPECT_TRUE(
      fetch_thumbnail("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/cover.jpg", ffmpeg_, 160, 90));
}

// A listening socket on 127.0.0.1 that the test drives by hand.
class Listener {
 public:
  // The port is left at zero, so the system picks a free one and getsockname reads it back. The
  // calls are chained in the order the socket needs, and the first failure stops the chain.
  Listener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    // Keeps accept from blocking should a connection that poll reported be gone by then.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Listener() { close(fd_); }
  // A copy would close the same descriptor a second time.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }

  // Whether a connection is waiting to be accepted right now.
  bool has_connection() const {
    // A zero time-out only looks; the connection stays in the queue, as nothing accepts it here.
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

  // The first line a client sends, waiting up to `wait` for it; the
  // connection is closed afterwards.
  std::string first_line(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
    int client = accept(fd_, nullptr, nullptr);
    if (client < 0) return {};
    std::string line;
    char c;
    pollfd q{client, POLLIN, 0};
    // Reads byte by byte to stop right at the newline. A silent client, a closed connection or
    // 1000 characters also end the loop, and what has arrived so far is returned.
    while (line.size() < 1000 && poll(&q, 1, static_cast<int>(wait.count())) > 0 &&
           read(client, &c, 1) == 1 && c != '\n')
      line += c;
    close(client);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

 private:
  int fd_;
  int port_ = 0;
};

TEST_F(Covers, ASocksProxyGivesNothingWithoutAnyConnection) {
  LocalServer server(config());
  Listener socks;
  for (const char* scheme : {"socks5://", "socks5h://", "socks4://", "127.0.0.1:"}) {
    std::string proxy = std::string(scheme) + (std::string(scheme).ends_with(":") ? "" : "127.0.0.1:") +
                        std::to_string(socks.port());
    EXPECT_FALSE(fetch_thumbnail(server.url("/cover.jpg"), ffmpeg_, 160, 90, proxy)) << proxy;
  }
  // The system completes connections to a listening socket by itself, so even one that was opened
  // and dropped would still be waiting here.
  EXPECT_FALSE(socks.has_connection());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Covers, AnHttpProxyCarriesPlainRequests) {
  LocalServer proxy(config());
  // Names under .invalid never resolve, so a picture can only have come through the proxy, which
  // is asked for the full address.
  auto png = fetch_thumbnail("http://covers.pelmora.invalid/cover.jpg", ffmpeg_, 160, 90, proxy.url(""));
  ASSERT_TRUE(png);
  EXPECT_EQ(png_size(*png), std::make_pair(160, 90));
  const auto requests = test::wait_for_requests(proxy, 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "http://covers.pelmora.invalid/cover.jpg");
  EXPECT_EQ(requests[0].user_agent, "Mozilla/5.0");
}

TEST_F(Covers, AnHttpProxyCarriesSecureRequests) {
  Listener proxy;
  const std::string proxy_url = "HTTP://127.0.0.1:" + std::to_string(proxy.port());
  // The fetch blocks until the proxy reacts, so it runs on another thread while this one plays the
  // proxy.
  auto fetch = std::async(std::launch::async, [&] {
    return fetch_thumbnail("https://covers.pelmora.invalid/cover.jpg", ffmpeg_, 160, 90, proxy_url, 5s);
  });
  // The connection is closed without an answer to CONNECT, so no tunnel forms and the fetch ends
  // with nothing.
  EXPECT_EQ(proxy.first_line(10s), "CONNECT covers.pelmora.invalid:443 HTTP/1.1");
  EXPECT_FALSE(fetch.get());
}

// Stand-ins for ffmpeg where the real one cannot show the case.
TEST_F(Covers, FfmpegGetsExactlyItsArgumentsAndTheBodyOnItsInput) {
  LocalServer server(config());
  TempDir tmp;
  const auto fake = tmp / "ffmpeg";
  // The script writes its arguments, one a line, and its input to files beside itself, then prints
  // the start of a PNG signature (octal 211 is hex 89) so that its output is accepted.
  test::write_file(fake,
                   "#!/bin/sh\n"
                   "dir=$(dirname \"$0\")\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/args\"\n"
                   "cat > \"$dir/input\"\n"
                   "printf '\\211PNG rest'\n",
                   true);
  auto out = fetch_thumbnail(server.url("/cover.jpg"), fake, 320, 180);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "\x89PNG rest");
  // The whitelist stands before "-i" because ffmpeg applies options to the file that follows them;
  // it keeps the input from opening anything but pipes.
  EXPECT_EQ(test::read_file(tmp / "args"),
            "-v\nerror\n-protocol_whitelist\npipe\n-i\npipe:0\n-frames:v\n1\n-vf\n"
            "scale=320:180:force_original_aspect_ratio=increase,crop=320:180\n"
            "-f\nimage2pipe\n-c:v\npng\npipe:1\n");
  EXPECT_EQ(test::read_file(tmp / "input"), test::read_file(dir_->path() / "cover.jpg"));
}

TEST_F(Covers, FfmpegThatRunsTooLongOrCannotStartGivesNothing) {
  LocalServer server(config());
  TempDir tmp;
  // Prints a PNG signature, then hangs: only the time limit refuses it.
  const auto slow = tmp / "ffmpeg";
  // With exec the sleep takes over the shell's process, so ending that process leaves no child
  // holding the output pipe open.
  test::write_file(slow, "#!/bin/sh\nprintf '\\211PNG'\nexec sleep 60\n", true);
  EXPECT_FALSE(fetch_thumbnail(server.url("/cover.jpg"), slow, 160, 90, "", 1s));
  EXPECT_FALSE(fetch_thumbnail(server.url("/cover.jpg"), tmp / "no-such-ffmpeg", 160, 90));
}

}  // namespace
}  // namespace pelmora
