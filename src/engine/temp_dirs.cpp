#include "engine/temp_dirs.h"

#include <utf8proc.h>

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

void append_escape(std::string& out, unsigned unit) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += DIGITS[(unit >> shift) & 0xF];
}

// A JSON string in the writer's default form: ASCII only, the short escapes
// where JSON has them, \u with four lower-case digits for every other control
// character and everything from U+007F on (as UTF-16 code units).
void append_json_string(std::string& out, std::string_view utf8) {
  const std::string text = platform::to_valid_utf8(utf8);
  out += '"';
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) break;  // cannot happen: the text is valid UTF-8
    p += n;
    left -= n;
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (cp < 0x20 || cp >= 0x7F) {
          if (cp > 0xFFFF) {
            const unsigned v = static_cast<unsigned>(cp) - 0x10000;
            append_escape(out, 0xD800 + (v >> 10));
            append_escape(out, 0xDC00 + (v & 0x3FF));
          } else {
            append_escape(out, static_cast<unsigned>(cp));
          }
        } else {
          out += static_cast<char>(cp);
        }
    }
  }
  out += '"';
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
  platform::remove_tree(dir);
  std::error_code ec;
  // The folder of job folders goes only when empty (fs::remove deletes no
  // folder with anything in it), and never a folder of another name.
  const fs::path parent = dir.has_filename() ? dir.parent_path() : dir.parent_path().parent_path();
  if (parent.filename() == TEMP_DIRNAME && fs::is_directory(fs::symlink_status(parent, ec)))
    fs::remove(parent, ec);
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

void cleanup_old_temp(const std::string& folder, int max_age_days) {
  const fs::path root = platform::from_utf8(folder) / TEMP_DIRNAME;
  const auto deadline = fs::file_time_type::clock::now() - std::chrono::seconds(86400LL * max_age_days);
  std::error_code ec;
  // The listing is taken once, before anything is removed.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  if (ec) return;
  for (const fs::path& entry : entries) {
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (ec) return;
    if (!fs::is_directory(status)) continue;  // files, and links to folders, stay
    const auto modified = fs::last_write_time(entry, ec);
    if (ec) return;
    if (modified < deadline) remove_temp_dir(platform::to_utf8(entry));
  }
}

}  // namespace pelmora
