// A stand-in for yt-dlp in the load benchmarks, for what a real download
// cannot give: output at a fixed rate, or a flood of it at once. Its
// download lines have the shape real yt-dlp prints for the program's command
// line (the extractor's lines, "@@V", the destination, "@@P" reports, "@@D",
// "@@F"), with the run's token after "@@" as the progress template gives it.
//
//   --version  prints a version, as yt-dlp does
//   -U         says it is up to date
//   otherwise  a download of the last argument (the link), by the
//              environment's PELMORA_REPLAY_MODE:
//                steady (default)  one "@@P" report every
//                                  1/PELMORA_REPLAY_RATE seconds (default 4
//                                  a second), never finishing
//                burst             PELMORA_REPLAY_LINES reports (default
//                                  100000) written at once, then the end
// A steady run ends by itself after ten minutes, so that nothing outlives a
// benchmark for long when it fails to stop it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace {

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// The run's token, from "--progress-template" "download:@@{token}P ...".
std::string token;

std::string report(long long done, long long total, double speed, long long eta) {
  char line[256];
  std::snprintf(line, sizeof line,
                "{\"status\": \"downloading\", \"downloaded_bytes\": %lld, \"total_bytes\": %lld, "
                "\"speed\": %.3f, \"eta\": %lld}",
                done, total, speed, eta);
  return "@@" + token + "P " + line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view first = argv[1];
  if (first == "--version") {
    say("2025.10.22");
    return 0;
  }
  if (first == "-U") {
    say("Latest version: stable@2025.10.22 from yt-dlp/yt-dlp");
    say("yt-dlp is up to date (stable@2025.10.22 from yt-dlp/yt-dlp)");
    return 0;
  }
  const std::string link = argv[argc - 1];
  std::string temp = "/tmp";
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view arg = argv[i], value = argv[i + 1];
    if (arg == "-P" && value.starts_with("temp:")) temp = std::string(value.substr(5));
    constexpr std::string_view PROGRESS = "download:@@";
    if (arg == "--progress-template" && value.starts_with(PROGRESS)) {
      const std::string_view rest = value.substr(PROGRESS.size());
      token = std::string(rest.substr(0, rest.find("P ")));
    }
  }
  const std::string id = link.substr(link.find_last_of('/') + 1);

  say("[generic] Extracting URL: " + link);
  say("[generic] " + id + ": Downloading webpage");
  say("[generic] " + id + ": Extracting information");
  say("[info] " + id + ": Downloading 1 format(s): 0");
  say("@@" + token + "V {\"id\": \"" + id + "\", \"title\": \"Видео " + id +
      "\", \"format_id\": \"0\", \"height\": 720, \"ext\": \"mp4\", \"duration\": 1800.0}");
  const std::string file = temp + "/Видео " + id + " 720p [" + id + "].mp4";
  say("[download] Destination: " + file);
  std::fflush(stdout);

  const long long total = 4'000'000'000;
  const double speed = 2'500'000.0;
  if (env_or("PELMORA_REPLAY_MODE", "steady") == "burst") {
    const long long lines = std::atoll(env_or("PELMORA_REPLAY_LINES", "100000").c_str());
    for (long long n = 1; n <= lines; ++n) say(report(n * (total / lines), total, speed, (lines - n) / 100));
    say("[download] 100% of    3.73GiB in 00:00:01 at 2.38MiB/s");
    say("@@" + token + "D \"" + file + "\"");
    say("@@" + token + "F \"" + file + "\"");
    std::fflush(stdout);
    return 0;
  }
  const double rate = std::atof(env_or("PELMORA_REPLAY_RATE", "4").c_str());
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / (rate > 0 ? rate : 4)));
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  auto next = std::chrono::steady_clock::now();
  for (long long done = 0; next < end; done += static_cast<long long>(speed / rate)) {
    say(report(done, total, speed, static_cast<long long>((total - done) / speed)));
    std::fflush(stdout);
    next += period;  // a fixed rate, however long the writing took
    std::this_thread::sleep_until(next);
  }
  return 0;
}
