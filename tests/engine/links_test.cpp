#include "engine/links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelmora {
namespace {

using ::testing::ElementsAreArray;

struct ExtractCase {
  const char* text;
  std::vector<std::string> links;
};

TEST(ExtractUrls, Table) {
  const ExtractCase cases[] = {
      // Empty input and text without links.
      {"", {}},
      {"Привет, мир!", {}},
      // A bare host with a path gets "https://"; trailing punctuation goes.
      {"Смотри example.com/watch?v=1, и ещё", {"https://example.com/watch?v=1"}},
      {"www.example.com/a", {"https://www.example.com/a"}},
      // A bare host needs "/" and at least one more character.
      {"example.com", {}},
      {"example.com/", {}},
      {"зайди на example.com/ потом", {}},
      // Guillemets and curly quotes around a link.
      {"«https://example.com/a»", {"https://example.com/a"}},
      {"“https://example.com/a”", {"https://example.com/a"}},
      // Parentheses: balanced ones stay, an unbalanced closing one goes, and
      // so does punctuation that it uncovers.
      {"(https://example.com/wiki/Foo_(bar))", {"https://example.com/wiki/Foo_(bar)"}},
      {"(see https://example.com/a.)", {"https://example.com/a"}},
      {"https://x.com/a.)", {"https://x.com/a"}},
      {"(https://x.com/a?!).", {"https://x.com/a"}},
      {"((https://x.com/(a).)).", {"https://x.com/(a)"}},
      // A scheme with nothing after it is no link.
      {"see https://.", {}},
      {"(https://)", {}},
      {"http://:;!? https://»", {}},
      {"https://example.com/a))", {"https://example.com/a"}},
      {"https://example.com/a.,;:!?»”", {"https://example.com/a"}},
      {"https://example.com/a!.?", {"https://example.com/a"}},
      // No blank between two links: one link holding the comma.
      {"https://a.example/x,https://b.example/y", {"https://a.example/x,https://b.example/y"}},
      // A mail address, another scheme, the tail of a path or a longer name.
      {"mail@example.com/x", {}},
      {"ftp://example.com/x", {}},
      {"/example.com/x", {}},
      {"sub-example.com/x", {"https://sub-example.com/x"}},
      {"x-.example.com/x", {"https://x-.example.com/x"}},
      // Quotes, angle brackets and white space end a link.
      {"<https://example.com/a>", {"https://example.com/a"}},
      {"href=\"https://example.com/a\" x='https://example.com/b'",
       {"https://example.com/a", "https://example.com/b"}},
      {"https://example.com/a\thttps://example.com/b\nhttps://example.com/c",
       {"https://example.com/a", "https://example.com/b", "https://example.com/c"}},
      // Unicode white space (no-break space, ideographic space) ends a link too.
      {"https://example.com/a\u00A0https://example.com/b\u3000x",
       {"https://example.com/a", "https://example.com/b"}},
      // Repeats are dropped; letter case makes a difference and is kept.
      {"https://example.com/a https://example.com/a", {"https://example.com/a"}},
      {"HTTPS://example.com/a https://example.com/a", {"HTTPS://example.com/a", "https://example.com/a"}},
      {"HtTp://Example.COM/A", {"HtTp://Example.COM/A"}},
      // After the scheme is added, a bare link equals an explicit one.
      {"example.com/a https://example.com/a", {"https://example.com/a"}},
      // The top-level part is ASCII letters of either case, and the scheme
      // ASCII letters: the Kelvin sign (U+212A) is no "k", the long s
      // (U+017F) no "s".
      {"EXAMPLE.COM/A", {"https://EXAMPLE.COM/A"}},
      {"host.\u212A\u212A/path", {}},
      {"host.\u017Fu/path", {}},
      {"http\u017F://example.com/a", {}},
      {"HTTP\u017F://example.com/a", {}},
      // Cyrillic host names: an ASCII top-level part is found without a
      // scheme, a Cyrillic one only with it.
      {"сайт пример.com/видео готов", {"https://пример.com/видео"}},
      {"сайт пример.рф/видео готов", {}},
      {"сайт https://пример.рф/видео готов", {"https://пример.рф/видео"}},
      // A one-letter top-level part is not one, nor are empty labels.
      {"example.c/x", {}},
      {"example..com/x", {}},
      {"example.com./x", {}},
      {"a.b2/x", {}},
      // A host that fails its check does not hide a link after it.
      {"a..b.com/https://example.com/x", {"https://example.com/x"}},
      // Links inside mixed Russian text, in order of first appearance.
      {"Вот ролик: https://www.youtube.com/watch?v=abc123. А ещё youtu.be/xyz789; и "
       "(https://vk.com/video-1_2)! "
       "Повтор: https://www.youtube.com/watch?v=abc123",
       {"https://www.youtube.com/watch?v=abc123", "https://youtu.be/xyz789", "https://vk.com/video-1_2"}},
      {"Ссылки:\nhttps://example.com/1\r\nexample.org/2?\n«www.example.net/3»…",
       {"https://example.com/1", "https://example.org/2", "https://www.example.net/3»…"}},
      // Invalid UTF-8 does not stop the search.
      {"\xff\xfe https://example.com/a \xc3", {"https://example.com/a"}},
  };
  for (const auto& c : cases) EXPECT_THAT(extract_urls(c.text), ElementsAreArray(c.links)) << c.text;
}

// White space is Unicode's White_Space: U+0085 ends a link, the information
// separators U+001C to U+001F do not.
TEST(ExtractUrls, EndsAtWhiteSpaceOnly) {
  EXPECT_THAT(extract_urls("https://a.example/x\u0085https://b.example/y"),
              ElementsAreArray({"https://a.example/x", "https://b.example/y"}));
  EXPECT_THAT(extract_urls("https://a.example/x\x1c\x1dy"),
              ElementsAreArray({"https://a.example/x\x1c\x1dy"}));
}

// Every link found gives itself back, alone, when its own text is searched.
TEST(ExtractUrls, EveryLinkIsAFixedPoint) {
  const std::string texts[] = {
      "https://x.com/a.)", "(see https://example.com/a.)", "https://x.com/a)).;:)!",
      "x.com/a.)»”",       "«www.example.net/3»…",         "https://a.b/x(y)).",
      "example.com/(.)",   "https://e.x/\u00BB)\u201D.",
  };
  for (const std::string& text : texts) {
    for (const std::string& link : extract_urls(text))
      EXPECT_THAT(extract_urls(link), ElementsAreArray({link})) << text;
  }
}

// Megabytes of text that once made the search backtrack through every point
// (about a second per MiB): the links around it and in it are all found.
// Its speed is measured in bench/links_bench.cpp.
TEST(ExtractUrls, MegabytesOfLabelsHideNoLink) {
  std::string labels;
  while (labels.size() < (4u << 20)) labels += "a.";
  const std::string text =
      "https://before.example/1 " + labels + "/x https://after.example/2 " + labels + "com/y " + labels;
  const std::vector<std::string> links = extract_urls(text);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0], "https://before.example/1");
  EXPECT_EQ(links[1], "https://after.example/2");
  EXPECT_EQ(links[2], "https://" + labels + "com/y");
}

TEST(SiteName, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.Example.com/watch?v=1", "example.com"},
      {"https://user:secret@m.example.com:8443/x", "m.example.com"},
      {"https://www.www.example.com/", "www.example.com"},
      {"https://[abc/x", ""},
      {"https://abc]/x", ""},
      {"https://[::1]:8080/x", "::1"},
      {"https://user@[2001:DB8::1]/x", "2001:db8::1"},
      {"https://[not-an-address]/x", ""},
      {"https://x[::1]/", ""},
      {"https://[::1]x/", ""},
      {"https://example.com", "example.com"},
      {"https://example.com?q=1", "example.com"},
      {"https://example.com#top", "example.com"},
      {"HTTPS://WWW.EXAMPLE.COM/", "example.com"},
      {"https://www.Пример.РФ/видео", "пример.рф"},
      {"https://wwwexample.com/", "wwwexample.com"},
      {"https://a@b@host.example/", "host.example"},
      {"https:///path", ""},
      {"https://", ""},
      {"example.com/watch", ""},
      {"", ""},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(site_name(url), name) << url;
}

}  // namespace
}  // namespace pelmora
