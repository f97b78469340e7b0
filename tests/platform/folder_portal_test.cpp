// The folder the desktop portal answers with, from its "file://" address.
#include <gtest/gtest.h>

#include "platform/folder_portal.h"
#include "platform/reveal_path.h"
#include "platform/utf8_path.h"

namespace pelmora::platform {
namespace {

TEST(PathOfFileUri, DecodesWhatFileUriEncodes) {
  for (const std::string path : {"/srv/media", "/tmp/a b,c'\"$(x)`y`;&", "/srv/users/u/Видео/ёж %41", "/"})
    EXPECT_EQ(to_utf8(path_of_file_uri(file_uri(path))), path);
}

TEST(PathOfFileUri, TakesOnlyLocalFiles) {
  const std::pair<std::string, std::string> cases[] = {
      {"file:///tmp/%D0%92%D0%B8%D0%B4%D0%B5%D0%BE", "/tmp/Видео"},
      {"file://localhost/tmp/a", "/tmp/a"},
      {"file:///tmp/100%", "/tmp/100%"},  // a lone "%" stays
      {"file:///tmp/%zz", "/tmp/%zz"},    // so does one not followed by two hex digits
      {"file://server/share/a", ""},      // another machine's
      {"http://example.com/a", ""},
      {"file:///tmp/a%00b", ""},  // no path holds a NUL
      {"", ""},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(to_utf8(path_of_file_uri(uri)), path) << uri;
}

}  // namespace
}  // namespace pelmora::platform
