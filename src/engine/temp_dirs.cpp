#include "engine/temp_dirs.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <vector>

#include "platform/remove_tree.h"
#include "platform/sha1.h"
#include "platform/utf8.h"
#include "platform/utf8_path.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// A JSON string as Python's json.dumps writes it by default: ASCII only,
// the short escapes where JSON has them, \u with four lower-case digits for
// everything else (characters beyond the BMP as surrogate pairs).
void append_json_string(std::string& out, std::string_view utf8) {
  out += nlohmann::json(platform::to_valid_utf8(utf8)).dump(-1, ' ', /*ensure_ascii=*/true);
}

}  // namespace

std::string temp_dir_key(const std::string& url, const Options& opts) {
  std::string key = "[";
  append_json_string(key, url);
  key += ", ";
  append_json_string(key, opts.quality);
  key += ", ";
  append_json_string(key, opts.container);
  for (bool flag : {opts.prefer_h264, opts.playlist, opts.subtitles}) key += flag ? ", true" : ", false";
  key += "]";
  return key;
}

std::string job_temp_dir(const std::string& url, const Options& opts) {
  const std::string name = platform::sha1_hex(temp_dir_key(url, opts)).substr(0, 12);
  return platform::to_utf8(platform::from_utf8(opts.folder) / TEMP_DIRNAME / name);
}

void remove_temp_dir(const std::string& path) {
  const fs::path dir = platform::from_utf8(path);
  const fs::path parent = dir.has_filename() ? dir.parent_path() : dir.parent_path().parent_path();
  // A link in the parent's place would make the removal happen wherever it
  // points.
  if (!platform::is_plain_folder(parent)) return;
  platform::remove_tree(dir);
  // The folder of job folders goes only when empty (fs::remove deletes no
  // folder with anything in it), and never a folder of another name.
  std::error_code ec;
  if (parent.filename() == TEMP_DIRNAME) fs::remove(parent, ec);
}

void remove_interrupted_temp_file(const std::optional<std::string>& target) {
  if (!target || target->empty()) return;
  const fs::path path = platform::from_utf8(*target);
  const std::string name = platform::to_utf8(path.filename());
  if (name.empty()) return;
  const size_t point = name.rfind('.');
  const std::string stem = point == std::string::npos ? name : name.substr(0, point);
  const std::string extension = point == std::string::npos ? "" : name.substr(point);
  const fs::path copy = path.parent_path() / platform::from_utf8(stem + ".temp" + extension);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(copy, ec);
  if (ec || fs::is_directory(status) || !fs::exists(status)) return;
  fs::remove(copy, ec);
}

std::optional<std::string> cleanup_old_temp(const std::string& folder, int max_age_days) {
  const fs::path root = platform::from_utf8(folder) / TEMP_DIRNAME;
  const auto deadline = fs::file_time_type::clock::now() - std::chrono::seconds(86400LL * max_age_days);
  std::error_code ec;
  if (!platform::is_plain_folder(root)) {
    if (fs::exists(fs::symlink_status(root, ec))) return platform::to_utf8(root);
    return std::nullopt;
  }
  // The listing is taken once, before anything is removed.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  if (ec) return std::nullopt;
  for (const fs::path& entry : entries) {
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (ec) return std::nullopt;
    // Files, and links to folders, stay.
    if (!fs::is_directory(status) || !platform::is_plain_folder(entry)) continue;
    const auto modified = fs::last_write_time(entry, ec);
    if (ec) return std::nullopt;
    if (modified < deadline) remove_temp_dir(platform::to_utf8(entry));
  }
  return std::nullopt;
}

}  // namespace pelmora
