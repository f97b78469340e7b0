// What the POSIX and Windows halves of LocalServer share.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "support/support.h"

namespace pelmora::test::detail {

// The configuration of http_server.py for `config`, serving `dir` unless
// config.root is set and logging to dir/requests.log. Every path goes through
// `server_path`, which gives it as the server sees it.
nlohmann::json server_config(const ServerConfig& config, const std::filesystem::path& dir,
                             const std::function<std::string(const std::filesystem::path&)>& server_path);

}  // namespace pelmora::test::detail
