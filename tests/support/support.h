// Helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pelmora::test {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// Whether the test runs under Wine (a Windows program on Linux), where a few
// system programs behave differently from Windows'. False on POSIX.
bool running_under_wine();

// The build tree and the folder of these helpers (for scripts and data).
std::filesystem::path build_dir();
std::filesystem::path support_dir();

// The path of an outside program the tests need: "yt-dlp" is the launcher in
// the build tree's bin folder, anything else is looked up on PATH (on Windows
// with the extensions of PATHEXT). Throws
// std::runtime_error naming the missing tool, so a test without it fails.
std::filesystem::path require_tool(const std::string& name);

// Writes a file (creating parent folders) and, when executable, marks it so.
void write_file(const std::filesystem::path& p, const std::string& content, bool executable = false);
std::string read_file(const std::filesystem::path& p);

// Sets the last-modification time of a file or folder. std::filesystem cannot
// set a folder's time on Windows (the C runtime opens only files).
void set_last_write_time(const std::filesystem::path& p, std::filesystem::file_time_type time);

// Runs a program to its end and returns its exit status; standard output goes
// to `out` when given. For preparing fixtures (ffmpeg), not for testing.
int run(const std::vector<std::string>& argv, std::string* out = nullptr);

struct ServerRoute {
  int status = 200;
  std::string body;
  std::filesystem::path body_file;
  std::string content_type = "application/octet-stream";
  std::string location;  // sent as Location when not empty
  bool stall = false;    // accept the request and never answer
};
struct ServerRequest {
  std::string method, target, range, user_agent;
  int status = 0;
  long long sent = 0;  // body bytes written
};
struct ServerConfig {
  std::filesystem::path root;  // files served with Range support
  double rate = 0;             // bytes per second for file bodies, 0 = unlimited
  std::map<std::string, ServerRoute> routes;
};

// tests/support/http_server.py on 127.0.0.1, started in the constructor and
// stopped in the destructor. Under Wine it is the build machine's python3,
// which stops within a moment of the destructor rather than at once.
class LocalServer {
 public:
  LocalServer() : LocalServer(ServerConfig{}) {}
  explicit LocalServer(ServerConfig config);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;  // http://127.0.0.1:{port}{path}
  // Finished requests, in order. Waits a little for requests that have begun
  // and been answered but not yet logged.
  std::vector<ServerRequest> requests() const;

 private:
  TempDir dir_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace pelmora::test
