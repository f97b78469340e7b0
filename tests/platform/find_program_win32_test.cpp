// Looking up an outside program on Windows: the bin folder, then PATH with
// the extensions of PATHEXT, as the command shell looks up a bare name.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "platform/find_program.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

class FindProgramWin32 : public testing::Test {
 protected:
  TempDir dir_;
  fs::path bin_ = dir_ / "bin";
  fs::path first_ = dir_ / "first";
  fs::path second_ = dir_ / "second dir";
  // Every case sets its own PATH and PATHEXT; these restore the test's.
  ScopedEnv path_{"PATH", std::nullopt};
  ScopedEnv pathext_{"PATHEXT", std::nullopt};

  void SetUp() override {
    for (const fs::path& d : {bin_, first_, second_}) fs::create_directories(d);
  }
  void touch(const fs::path& p) { write_file(p, "MZ"); }
  std::optional<fs::path> find(const char* path, std::optional<std::string> pathext,
                               const char* name = "tool") {
    ScopedEnv p("PATH", path ? std::optional<std::string>(path) : std::nullopt);
    ScopedEnv e("PATHEXT", pathext);
    return find_program(name, bin_);
  }
  std::string path_list() const { return first_.string() + ";" + second_.string(); }
};

TEST_F(FindProgramWin32, TheBinFolderComesFirstAndOnlyWithExe) {
  touch(first_ / "tool.exe");
  touch(bin_ / "tool.cmd");
  EXPECT_EQ(find(path_list().c_str(), ".CMD;.EXE"), first_ / "tool.EXE");
  touch(bin_ / "tool.exe");
  EXPECT_EQ(find(path_list().c_str(), ".CMD;.EXE"), bin_ / "tool.exe");
}

TEST_F(FindProgramWin32, FoldersInPathOrderThenExtensionsInPathextOrder) {
  touch(first_ / "tool.com");
  touch(first_ / "tool.exe");
  touch(second_ / "tool.com");
  const std::string path = path_list();
  // Within one folder PATHEXT decides; extensions match in any case.
  EXPECT_EQ(find(path.c_str(), ".COM;.EXE"), first_ / "tool.COM");
  EXPECT_EQ(find(path.c_str(), ".EXE;.COM"), first_ / "tool.EXE");
  // An earlier folder wins over an earlier extension.
  fs::remove(first_ / "tool.com");
  EXPECT_EQ(find(path.c_str(), ".COM;.EXE"), first_ / "tool.EXE");
  // Only the extensions PATHEXT names count.
  EXPECT_EQ(find(path.c_str(), ".COM"), second_ / "tool.COM");
  EXPECT_EQ(find(path.c_str(), ".PY"), std::nullopt);
}

TEST_F(FindProgramWin32, WithoutPathextTheShellsOwnListApplies) {
  touch(second_ / "tool.exe");
  EXPECT_EQ(find(path_list().c_str(), std::nullopt), second_ / "tool.EXE");
  EXPECT_EQ(find(path_list().c_str(), ""), second_ / "tool.EXE");
}

// Windows runs a batch file through cmd.exe, which reads characters of its
// arguments (such as & and % in a link) as commands of its own.
TEST_F(FindProgramWin32, BatchFilesNeverCount) {
  touch(first_ / "tool.bat");
  touch(first_ / "tool.Cmd");
  touch(bin_ / "tool.cmd");
  EXPECT_EQ(find(path_list().c_str(), ".BAT;.CMD;.EXE"), std::nullopt);
  EXPECT_EQ(find(path_list().c_str(), std::nullopt), std::nullopt);
  EXPECT_EQ(find(path_list().c_str(), ".EXE", "tool.bat"), std::nullopt);
  EXPECT_EQ(find(path_list().c_str(), ".EXE", "tool.CMD"), std::nullopt);
  touch(second_ / "tool.exe");
  EXPECT_EQ(find(path_list().c_str(), ".BAT;.CMD;.EXE"), second_ / "tool.EXE");
}

TEST_F(FindProgramWin32, ARelativePathEntryGivesAFullPath) {
  touch(second_ / "tool.exe");
  const fs::path old = fs::current_path();
  fs::current_path(dir_.path());
  const auto found = find("second dir", ".EXE");
  fs::current_path(old);
  EXPECT_EQ(found, second_ / "tool.EXE");
}

TEST_F(FindProgramWin32, EmptyAndQuotedPathEntries) {
  touch(second_ / "tool.exe");
  const std::string path = ";;\"" + second_.string() + "\";";
  EXPECT_EQ(find(path.c_str(), ".EXE"), second_ / "tool.EXE");
}

TEST_F(FindProgramWin32, ANameWithItsExtensionIsTakenAsItIs) {
  touch(second_ / "tool.py");
  EXPECT_EQ(find(path_list().c_str(), ".EXE", "tool.py"), second_ / "tool.py");
}

TEST_F(FindProgramWin32, NamesWithAFolderAndMissingProgramsGiveNothing) {
  touch(first_ / "tool.exe");
  EXPECT_EQ(find(path_list().c_str(), ".EXE", "first\\tool"), std::nullopt);
  EXPECT_EQ(find(path_list().c_str(), ".EXE", "C:tool"), std::nullopt);
  EXPECT_EQ(find(path_list().c_str(), ".EXE", "other"), std::nullopt);
  EXPECT_EQ(find(path_list().c_str(), ".EXE", ""), std::nullopt);
  EXPECT_EQ(find(nullptr, ".EXE"), std::nullopt);
}

TEST_F(FindProgramWin32, TheCurrentFolderIsNotSearched) {
  touch(first_ / "tool.exe");
  const fs::path before = fs::current_path();
  fs::current_path(first_);
  const auto found = find(second_.string().c_str(), ".EXE");
  fs::current_path(before);
  EXPECT_EQ(found, std::nullopt);
}

}  // namespace
}  // namespace pelmora::platform
