// The folder tree shared by the tests of the per-job temporary folders.
#pragma once

#include <filesystem>
#include <string>

#include "support/support.h"

namespace pelmora::test {

// A download folder with a finished file, and a folder outside it that holds
// a file that must survive whatever happens inside the download folder.
struct TempDirsFixture {
  TempDir dir;
  std::filesystem::path downloads = dir / "Downloads";
  std::filesystem::path tmp = downloads / ".pelmora-tmp";
  std::filesystem::path outside = dir / "precious";

  TempDirsFixture() {
    write_file(outside / "keep.txt", "keep");
    write_file(downloads / "done.mp4", "video");
  }
  // A job folder with a piece of a download and a nested folder.
  std::filesystem::path job(const std::string& name) {
    const std::filesystem::path p = tmp / name;
    write_file(p / "a.f0.mp4.part", "part");
    write_file(p / "sub" / "deeper" / "frag1", "frag");
    return p;
  }
};

}  // namespace pelmora::test
