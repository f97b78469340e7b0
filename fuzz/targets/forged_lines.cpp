#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/progress.h"
#include "fuzz/fuzz.h"
#include "platform/utf8.h"
#include "platform/utf8_path.h"

namespace pelmora::fuzz {
namespace {

namespace fs = std::filesystem;

// The job's folders: its download folder and, inside it, its temporary one.
const fs::path DOWNLOADS = platform::from_utf8("/home/u/Загрузки");
const fs::path TEMP = DOWNLOADS / ".pelmora-tmp" / "0123456789ab";

// Whether `path` lies below `folder`, by its names ("." and ".." taken as
// such): nothing here touches a file system.
bool below(const fs::path& path, const fs::path& folder) {
  const fs::path normal = path.lexically_normal();
  auto p = normal.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
    if (p == normal.end() || *p != *f) return false;
  return p != normal.end() && !p->empty();
}

bool inside_job(const std::string& path) {
  const fs::path p = platform::from_utf8(path);
  return below(p, DOWNLOADS) || below(p, TEMP);
}

// One line of the run. The input's lines begin with a selector:
//   "P" or "V" and JSON: the run's own progress or video line;
//   "D" or "F", "0" or "1", and a name: the run's own line naming that file
//     in the download folder (0) or the temporary one (1), as yt-dlp names
//     the files of the job; a name that is no file name gives no line;
//   anything else: the whole line is web text, printed as it came.
// Web text never holds the token: the page is written before the token is
// drawn. Returns nothing for a line that cannot occur.
std::optional<std::string> run_line(std::string_view input) {
  const std::string own = "@@" + std::string(TOKEN);
  if (input.starts_with("P") || input.starts_with("V"))
    return own + input.front() + " " + std::string(input.substr(1));
  if ((input.starts_with("D") || input.starts_with("F")) && input.size() >= 2 &&
      (input[1] == '0' || input[1] == '1')) {
    const std::string name = platform::to_valid_utf8(input.substr(2));
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
        name.find('\0') != std::string::npos)
      return std::nullopt;
    const fs::path file = (input[1] == '0' ? DOWNLOADS : TEMP) / platform::from_utf8(name);
    return own + input.front() + " " + nlohmann::json(platform::to_utf8(file)).dump();
  }
  if (input.find(TOKEN) != std::string_view::npos) return std::nullopt;
  return std::string(input);
}

}  // namespace

void forged_lines(Data data) {
  const std::string_view text = text_of(data);
  Progress p{std::string(TOKEN)};
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::optional<std::string> line = run_line(text.substr(start, end - start));
    start = end + 1;
    if (!line) continue;
    p.feed(*line);
    for (const std::string& file : p.files)
      check(inside_job(file), "a finished file outside the job's folders");
    if (p.existing_file)
      check(inside_job(*p.existing_file), "a file already there outside the job's folders");
    check(p.already_downloaded == p.existing_file.has_value(), "already there, but no file named");
    if (p.post_target)
      check(inside_job(*p.post_target), "a post-processing target outside the job's folders");
  }
  // A run that exits with 0 has reported no error: what looked like one was
  // web text.
  p.end(0);
  check(p.errors.empty(), "an error line left after a run that exited with 0");
}

}  // namespace pelmora::fuzz
