/*
 * Gives tests folders of their own, and reads and writes whole files in binary mode so that line
 * ends pass unchanged.
 */
#include "support/support.h"

#include <fstream>
#include <random>

namespace pelmora::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() / ("pelmora-test-" + std::to_string(rd()));
    // False means the folder already exists, so another number is drawn; other failures throw.
    if (fs::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error code, a failed removal does not throw out of the destructor.
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& p, const std::string& content, bool executable) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
  if (executable)
    fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace pelmora::test
