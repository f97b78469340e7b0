// Writes the program's icons, painted by the same code that paints the logo in
// the running program, so that the build ships no image it did not paint.
//
//   make_icons --png SIZE FILE    one logo of SIZE x SIZE pixels as PNG
//   make_icons --ico FILE         the Windows icon with the default sizes
//
// Runs on the build machine, also when the program is cross-built.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "theme/ico.h"
#include "theme/logo.h"

namespace {

int usage() {
  std::fputs("usage: make_icons --png SIZE FILE | --ico FILE\n", stderr);
  return 2;
}

// Writes beside the target first, so that an interrupted build never leaves a
// truncated icon that a later build takes for up to date.
bool write_file(const std::string& path, const pelmora::Bytes& bytes) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  return std::rename(part.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    pelmora::Bytes bytes;
    std::string file;
    if (mode == "--png" && argc == 4) {
      char* end = nullptr;
      const long size = std::strtol(argv[2], &end, 10);
      if (*end != '\0' || size < 1 || size > 1024) return usage();
      bytes = pelmora::paint_logo(static_cast<int>(size));
      file = argv[3];
    } else if (mode == "--ico" && argc == 3) {
      bytes = pelmora::make_ico();
      file = argv[2];
    } else {
      return usage();
    }
    if (!write_file(file, bytes)) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", file.c_str());
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_icons: %s\n", e.what());
    return 1;
  }
}
