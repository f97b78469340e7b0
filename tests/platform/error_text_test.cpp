#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/support.h"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;

TEST(ErrorWords, TheCommonFailuresInTheUsersWords) {
  const struct {
    std::errc error;
    const char* words;
  } cases[] = {
      {std::errc::no_such_file_or_directory, "Такой папки нет."},
      {std::errc::permission_denied, "Нет прав доступа."},
      {std::errc::operation_not_permitted, "Нет прав доступа."},
      {std::errc::not_a_directory, "На месте папки лежит файл."},
      {std::errc::file_exists, "На месте папки лежит файл."},
      {std::errc::no_space_on_device, "На диске закончилось место."},
      {std::errc::read_only_file_system, "Диск открыт только для чтения."},
      {std::errc::filename_too_long, "Слишком длинный путь."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_words(std::make_error_code(c.error)), c.words);
  // Any other keeps the system's own text.
  const std::error_code other = std::make_error_code(std::errc::connection_refused);
  EXPECT_EQ(error_words(other), other.message());
}

// The codes the file system really reports, in the system's own category.
TEST(ErrorWords, WhatTheFileSystemReports) {
  const test::TempDir dir;
  std::ofstream(dir / "file") << "x";
  std::error_code in_the_way, under_a_file, too_long;
  fs::create_directories(dir / "file", in_the_way);
  fs::create_directories(dir / "file" / "sub", under_a_file);
  EXPECT_EQ(error_words(in_the_way), "На месте папки лежит файл.") << in_the_way.message();
  EXPECT_EQ(error_words(under_a_file), "На месте папки лежит файл.") << under_a_file.message();
#ifndef _WIN32
  // A name longer than the file system's limit (Windows' own limit is on the
  // whole path, and Wine reports such a name as a missing folder).
  fs::create_directories(dir / std::string(300, 'a'), too_long);
  EXPECT_EQ(error_words(too_long), "Слишком длинный путь.") << too_long.message();
#endif
}

}  // namespace
}  // namespace pelmora::platform
