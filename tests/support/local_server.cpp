#include <chrono>
#include <fstream>
#include <thread>

#include "support/local_server_config.h"
#include "support/support.h"

namespace pelmora::test {
namespace fs = std::filesystem;

nlohmann::json detail::server_config(const ServerConfig& config, const fs::path& dir,
                                     const std::function<std::string(const fs::path&)>& server_path) {
  nlohmann::json routes = nlohmann::json::object();
  for (auto& [path, r] : config.routes) {
    nlohmann::json j = {{"status", r.status}, {"content_type", r.content_type}, {"stall", r.stall}};
    if (!r.body_file.empty())
      j["body_file"] = server_path(r.body_file);
    else
      j["body"] = r.body;
    if (!r.location.empty()) j["location"] = r.location;
    routes[path] = j;
  }
  return {{"root", server_path(config.root.empty() ? dir : config.root)},
          {"rate", config.rate},
          {"routes", routes},
          {"log", server_path(dir / "requests.log")}};
}

std::string LocalServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ServerRequest> LocalServer::requests() const {
  // The server logs a request when it has sent its last byte, which may be
  // after the client has read it; so wait (up to a bound) until every request
  // that has begun has also been logged as finished.
  std::vector<ServerRequest> result;
  for (int attempt = 0; attempt < 250; ++attempt) {
    result.clear();
    int begun = 0;
    std::ifstream in(dir_ / "requests.log");
    for (std::string line; std::getline(in, line);) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded()) continue;
      if (j.contains("begin")) {
        ++begun;
        continue;
      }
      result.push_back({j.value("method", ""), j.value("target", ""), j.value("range", ""),
                        j.value("user_agent", ""), j.value("status", 0), j.value("sent", 0LL)});
    }
    if (static_cast<int>(result.size()) >= begun) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return result;
}

}  // namespace pelmora::test
