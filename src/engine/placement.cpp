/*
 * Gives a finished file its final name without overwriting a file of different or unknown origin.
 * place_file walks the names from numbered_name, tries a move that does not overwrite, and
 * replaces a taken name only when the caller listed that file or its record names the same source.
 * A record is JSON holding name, source and size; it is written after the move, because
 * record_source measures the file at its final path.
 */
#include "engine/placement.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/move_file.h"
#include "platform/private_file.h"
#include "platform/sha1.h"
#include "platform/utf8_path.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Records are small; anything larger is not one.
constexpr std::size_t RECORD_LIMIT = 64 * 1024;
// Numbered names tried before giving up on a folder that holds them all.
constexpr int MAX_NUMBER = 10000;

// The hash gives a short name of fixed length with no special characters, whatever the file is
// called. It is cut to 20 hex digits, so the record also stores the full name for recorded_source
// to compare.
fs::path record_path(const fs::path& file) {
  const std::string name = platform::to_utf8(file.filename());
  return file.parent_path() / fs::path(std::string(SOURCES_DIRNAME)) /
         (platform::sha1_hex(name).substr(0, 20));
}

std::optional<std::uintmax_t> regular_size(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  return size;
}

// Compares the files themselves, not the spelling of their paths. An error, such as a missing
// file, counts as different.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

std::optional<std::string> recorded_source(const fs::path& file) {
  const std::optional<std::uintmax_t> size = regular_size(file);
  if (!size) return std::nullopt;
  const platform::FileContent content = platform::read_regular_file(record_path(file), RECORD_LIMIT);
  if (content.status != platform::FileContent::Status::read) return std::nullopt;
  // With exceptions off, broken JSON gives a discarded value, which the object test below turns
  // away.
  const nlohmann::json record = nlohmann::json::parse(content.bytes, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  const auto name = record.find("name");
  const auto source = record.find("source");
  const auto recorded_size = record.find("size");
  // Requiring an unsigned number keeps negative and fractional sizes from being converted into a
  // false match.
  if (name == record.end() || !name->is_string() || source == record.end() || !source->is_string() ||
      recorded_size == record.end() || !recorded_size->is_number_unsigned())
    return std::nullopt;
  if (name->get<std::string>() != platform::to_utf8(file.filename()) ||
      recorded_size->get<std::uintmax_t>() != *size)
    return std::nullopt;
  return source->get<std::string>();
}

void record_source(const fs::path& file, std::string_view source) {
  const std::optional<std::uintmax_t> size = regular_size(file);
  if (!size) return;
  try {
    const fs::path record = record_path(file);
    std::error_code ec;
    // True only when this call created the folder, so it is marked hidden once.
    if (fs::create_directory(record.parent_path(), ec)) platform::mark_hidden(record.parent_path());
    const nlohmann::json value = {
        {"name", platform::to_utf8(file.filename())}, {"source", std::string(source)}, {"size", *size}};
    // The replace handler writes U+FFFD for invalid UTF-8, where the default would throw and leave
    // no record.
    platform::replace_file(record, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } catch (const std::exception&) {
    // No record: the file's origin is unknown, and a later download of the
    // same name takes a numbered one.
  }
}

// Only the last extension moves behind the number: "a.tar.gz" and 2 give "a.tar (2).gz".
fs::path numbered_name(const fs::path& file, int n) {
  if (n <= 1) return file;
  const fs::path name = file.filename();
  fs::path numbered = name.stem();
  numbered += fs::path(" (" + std::to_string(n) + ")");
  numbered += name.extension();
  return file.parent_path() / numbered;
}

std::optional<fs::path> place_file(const fs::path& from, const fs::path& wanted, std::string_view source,
                                   const std::vector<fs::path>& replaces) {
  // Without this the file would find its own name taken and might be moved to a numbered one.
  if (same_file(from, wanted)) {
    record_source(wanted, source);
    return wanted;
  }
  std::error_code ec;
  fs::create_directories(wanted.parent_path(), ec);
  for (int n = 1; n <= MAX_NUMBER; ++n) {
    const fs::path candidate = numbered_name(wanted, n);
    switch (platform::move_new(from, candidate)) {
      case platform::MoveResult::moved:
        record_source(candidate, source);
        return candidate;
      case platform::MoveResult::failed:
        return std::nullopt;
      case platform::MoveResult::taken:
        break;
    }
    // An absent record never equals a source, so a file of unknown origin is passed over. If
    // "clip.mp4" is such a file and "clip (2).mp4" has this source, the second is replaced.
    const bool ours = std::any_of(replaces.begin(), replaces.end(),
                                  [&](const fs::path& p) { return same_file(p, candidate); }) ||
                      recorded_source(candidate) == source;
    if (!ours) continue;
    if (!platform::move_replacing(from, candidate)) return std::nullopt;
    record_source(candidate, source);
    return candidate;
  }
  // Every name was taken by other files; `from` has not been moved.
  return std::nullopt;
}

}  // namespace pelmora
