// A stand-in for yt-dlp in the update tests, for the cases a real self-update
// cannot show (a hang, a crash, odd output). It builds for Linux and, with
// mingw, for Windows.
//
//   --version  prints the version written in its own file (see kSlot); while
//              the file "standin-version-gate" beside it exists, only once
//              the file "version-open" exists too.
//   -U         does what the file "standin-update" beside it names (default
//              "success"), as yt-dlp's self-update does: the running file is
//              renamed to "{file}.old" and a new copy, the same program with
//              the version NEW_VERSION in its slot, written in its place.
//                success            new copy, "Updated yt-dlp to …", exit 0
//                success-hang       the same, then hangs
//                success-twice      the success line twice, exit 0
//                silent-zero        new copy, no success line, exit 0
//                up-to-date         no copy, "yt-dlp is up to date (…)", exit 0
//                hang               a broken copy, no output, hangs
//                fail               a broken copy, an error line, exit 1
//                killed             a broken copy, exit 137
//                flood              10,000 lines, then success, exit 0
//                bytes              a line that is not UTF-8, then success
//                gate               waits until the file "gate" beside it
//                                   exists, then success
//                offline            yt-dlp's words when no name resolves,
//                                   nothing replaced, exit 100
//   anything else (a download): adds its arguments as a line to
//              "standin-runs" beside it and
//              does what the file "standin-download" names: "hang" hangs;
//              "lines" prints the lines of "standin-lines" and exits with
//              the status in "standin-code" (default 1), or with 0 and no
//              word once "standin-succeed" exists; "lines-hang" prints
//              them and hangs; otherwise it exits 0 at once.
// Hanging is bounded to ten minutes, so that nothing outlives a test run for
// long when a test fails to stop it.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The version lives in the file itself, after a marker, so that the copy the
// update writes can carry another one. The marker is never spelled out
// elsewhere in the program: the search builds it at run time.
[[gnu::used]] volatile const char kSlot[64] = "@@STANDIN-VERSION@@2025.01.01";
constexpr std::size_t kSlotSize = sizeof(kSlot);
constexpr const char* NEW_VERSION = "2099.01.01";

std::string marker() {
  std::string key = "##STANDIN-VERSION##";
  volatile char at = '@';
  for (char& c : key)
    if (c == '#') c = at;
  return key;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string mode_in(const fs::path& file, const std::string& fallback) {
  std::string mode = read_all(file);
  while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r' || mode.back() == ' ')) mode.pop_back();
  return mode.empty() ? fallback : mode;
}

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void hang() {
  for (int i = 0; i < 600; ++i) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Moves the running file aside and writes its successor: a working copy with
// NEW_VERSION, or a broken one (the first bytes only).
bool replace_self(const fs::path& self, bool working) {
  const fs::path old = fs::path(self.native() + fs::path(".old").native());
  std::error_code ec;
  fs::rename(self, old, ec);
  if (ec) {
    say("ERROR: cannot rename: " + ec.message());
    return false;
  }
  std::string bytes = read_all(old);
  if (working) {
    const std::size_t at = bytes.find(marker());
    if (at == std::string::npos) {
      say("ERROR: no version slot");
      return false;
    }
    const std::size_t from = at + marker().size();
    const std::size_t room = kSlotSize - marker().size();
    std::string version(NEW_VERSION);
    version.resize(room, '\0');
    bytes.replace(from, room, version);
  } else {
    bytes.resize(std::min<std::size_t>(bytes.size(), 64));
  }
  write_all(self, bytes);
  fs::permissions(self, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, ec);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 1) return 2;
  const fs::path self = fs::absolute(argv[0]);
  const fs::path dir = self.parent_path();
  bool version = false, update = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) version = true;
    if (std::strcmp(argv[i], "-U") == 0) update = true;
  }
  if (version) {
    if (fs::exists(dir / "standin-version-gate"))
      for (int i = 0; i < 600 && !fs::exists(dir / "version-open"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string bytes = read_all(self);
    const std::size_t at = bytes.find(marker());
    if (at == std::string::npos) return 3;
    say(std::string(bytes.c_str() + at + marker().size()));
    return 0;
  }
  if (!update) {
    // Every download is written down, one line of its arguments each, for
    // the tests that look for a retry and what it was given.
    {
      std::ofstream runs(dir / "standin-runs", std::ios::app);
      for (int i = 1; i < argc; ++i) runs << argv[i] << (i + 1 < argc ? " " : "");
      runs << "\n";
    }
    const std::string mode = mode_in(dir / "standin-download", "exit");
    if (mode == "hang") hang();
    if (mode == "lines" || mode == "lines-hang") {
      // The lines of "standin-lines", as yt-dlp would print them; then a
      // silence, or the exit status in "standin-code" (default 1). Once the
      // file "standin-succeed" exists, a run exits 0 without a word.
      if (fs::exists(dir / "standin-succeed")) return 0;
      std::string lines = read_all(dir / "standin-lines");
      for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        say(lines.substr(at, end - at));
        at = end + 1;
      }
      if (mode == "lines-hang") hang();
      return std::stoi(mode_in(dir / "standin-code", "1"));
    }
    return 0;
  }
  const std::string mode = mode_in(dir / "standin-update", "success");
  const std::string success = std::string("Updated yt-dlp to ") + NEW_VERSION;
  if (mode == "hang") {
    replace_self(self, false);
    hang();
    return 0;
  }
  if (mode == "fail" || mode == "killed") {
    say("Current version: 2025.01.01");
    replace_self(self, false);
    say("ERROR: Unable to write to the new file");
    return mode == "fail" ? 1 : 137;
  }
  if (mode == "up-to-date") {
    say("Current version: stable@2025.01.01 from yt-dlp/yt-dlp");
    say("yt-dlp is up to date (stable@2025.01.01 from yt-dlp/yt-dlp)");
    return 0;
  }
  if (mode == "offline") {
    say("ERROR: Unable to obtain version info ([Errno -2] Name or service not known); Please try again later "
        "or visit  https://github.com/yt-dlp/yt-dlp/releases/latest");
    return 100;
  }
  if (mode == "gate") {
    for (int i = 0; i < 600 && !fs::exists(dir / "gate"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!replace_self(self, true)) return 1;
  if (mode == "flood")
    for (int i = 1; i <= 10000; ++i) say("[debug] line " + std::to_string(i) + " of the updater's chatter");
  if (mode == "bytes") say("bytes \xff\xfe\xc3 not UTF-8 \xed\xa0\x80");
  if (mode != "silent-zero") say(success);
  if (mode == "success-twice") say(success);
  if (mode == "success-hang") hang();
  return 0;
}
