// The command lines behind "show in folder": explorer's on Windows, the
// file-manager call's elsewhere.
#include "platform/reveal_path.h"

#include <gtest/gtest.h>

namespace pelmora::platform {
namespace {

TEST(ExplorerSelect, QuotesThePathExactlyAsStored) {
  // Each expected line is the path between one pair of quotes, with no backslash doubled and
  // nothing escaped before `$`, a backtick or `&`. The doubled backslashes seen here are only C++
  // literal syntax.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\Видео\\a b.mp4", L"explorer /select,\"C:\\Видео\\a b.mp4\""},
      {L"C:\\x\\-dash ;$(x)`y`&.mkv", L"explorer /select,\"C:\\x\\-dash ;$(x)`y`&.mkv\""},
      {L"\\\\server\\share\\f.mp4", L"explorer /select,\"\\\\server\\share\\f.mp4\""},
  };
  for (const auto& [path, line] : cases) EXPECT_EQ(explorer_select_command_line(path), line);
}

TEST(FileUri, PercentEncodesEverythingButUnreservedAndSlashes) {
  const std::pair<std::string, std::string> cases[] = {
      {"/srv/media/a.mp4", "file:///srv/media/a.mp4"},
      {"/tmp/a b,c'\"$(x)`y`;&.mp4", "file:///tmp/a%20b%2Cc%27%22%24%28x%29%60y%60%3B%26.mp4"},
      {"/ё/-x~_.mp4", "file:///%D1%91/-x~_.mp4"},
  };
  for (const auto& [path, uri] : cases) EXPECT_EQ(file_uri(path), uri);
}

TEST(ShowItems, IsOneCallWithTheUriAsOneArgument) {
  const std::string uri = "file:///tmp/a%20b.mp4";
  // dbus-send splits an `array:` argument at commas, so a raw comma in the URI would make two
  // items; `file_uri` turns it into `%2C`.
  EXPECT_EQ(show_items_argv("/usr/bin/dbus-send", "unix:path=/run/bus", uri),
            (std::vector<std::string>{
                "/usr/bin/dbus-send", "--bus=unix:path=/run/bus", "--print-reply", "--reply-timeout=10000",
                "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri, "string:"}));
  // gdbus parses its parameters as GVariant text, hence the brackets and inner quotes. A raw
  // single quote would end the string early, but `file_uri` gives `%27`.
  EXPECT_EQ(show_items_argv("/usr/bin/gdbus", "unix:path=/run/bus", uri),
            (std::vector<std::string>{"/usr/bin/gdbus", "call", "--address", "unix:path=/run/bus", "--dest",
                                      "org.freedesktop.FileManager1", "--object-path",
                                      "/org/freedesktop/FileManager1", "--method",
                                      "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", "''"}));
}

}  // namespace
}  // namespace pelmora::platform
