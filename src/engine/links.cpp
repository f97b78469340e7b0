#include "engine/links.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utf8proc.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "engine/unicode_text.h"

namespace pelmora {
namespace {

// Where a link may begin, leftmost first; at one position the first
// alternative wins:
// 1. "http://" or "https://" in ASCII letters of any case, then a path
//    character (see path_char_length);
// 2. at a position that does not follow a word character, "/", ".", "@" or
//    "-": a run of word characters, hyphens and points that starts with no
//    point (group 1, the host), then "/" and a path character.
// The host's form (labels, and a top-level part of ASCII letters: see
// is_host) is checked outside the expression, and the path is taken outside
// it too (path_end). Done inside, as one expression with a repeated group,
// both made the matcher backtrack through every point of text like
// "a.a.a.a…/" at each start, which took about a second per MiB. Here every
// character is looked at a bounded number of times.
//
// The letters of the scheme are spelled out instead of matched caselessly: a
// caseless match would take the long s (U+017F) for "s" and the Kelvin sign
// (U+212A) for "k".
std::string url_start_pattern() {
  const std::string path_char = "[^" + std::string(SPACE_CLASS) + R"(<>"'])";
  return "[Hh][Tt][Tt][Pp][Ss]?://(?=" + path_char + R"()|(?<![\w/.@-])([\w-][\w.-]*+)/(?=)" + path_char +
         ")";
}

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Compiled once; a compiled pattern may be shared by threads for matching.
const pcre2_code* url_re() {
  static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
    const std::string pattern = url_start_pattern();
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Pasted text is not trusted to be valid UTF-8: invalid sequences simply
    // never match instead of failing the whole search.
    std::unique_ptr<pcre2_code, CodeDeleter> compiled(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
    if (compiled) pcre2_jit_compile(compiled.get(), PCRE2_JIT_COMPLETE);
    return compiled;
  }();
  return code.get();
}

// The length of the UTF-8 character at `at` when it may stand in a link's
// path: anything but white space, "<", ">", a double or a single quote. 0
// otherwise, and for a byte that is not UTF-8.
size_t path_char_length(std::string_view text, size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return (is_space(c) || c == '<' || c == '>' || c == '"' || c == '\'') ? 0 : 1;
  utf8proc_int32_t cp = -1;
  const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                              static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
  return n > 0 && !is_space(static_cast<char32_t>(cp)) ? static_cast<size_t>(n) : 0;
}

// Where the run of path characters that begins at `at` ends.
size_t path_end(std::string_view text, size_t at) {
  while (at < text.size()) {
    const size_t n = path_char_length(text, at);
    if (n == 0) break;
    at += n;
  }
  return at;
}

// A host without a scheme: names of word characters and hyphens joined by
// single points, at least two of them, the last one (the top-level part) of
// two or more ASCII letters. `host` holds only word characters, hyphens and
// points and does not begin with a point.
bool is_host(std::string_view host) {
  const size_t last_point = host.rfind('.');
  if (last_point == std::string_view::npos || host.find("..") != std::string_view::npos) return false;
  const std::string_view top = host.substr(last_point + 1);
  return top.size() >= 2 && std::all_of(top.begin(), top.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// ASCII classes, independent of the locale that the toolkit may have set.
bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_hex(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Cuts what belongs to the surrounding text from a link's end: characters of
// the closing punctuation set, and a ")" while the link holds more ")" than
// "(". Both are cut in any order until neither applies, so that the result
// gives itself back when it is searched for links again ("https://x.com/a.)"
// loses the ")" and then the point).
void cut_trailing(std::string& link) {
  static const std::string_view marks[] = {".", ",", ";", ":", "!", "?", "\u00BB", "\u201D"};
  auto opened = std::count(link.begin(), link.end(), '(');
  auto closed = std::count(link.begin(), link.end(), ')');
  for (;;) {
    const auto mark = std::find_if(std::begin(marks), std::end(marks),
                                   [&](std::string_view m) { return std::string_view(link).ends_with(m); });
    if (mark != std::end(marks)) {
      link.resize(link.size() - mark->size());
    } else if (!link.empty() && link.back() == ')' && closed > opened) {
      link.pop_back();
      --closed;
    } else {
      return;
    }
  }
}

std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) {  // not UTF-8: keep the byte as it is
      out.push_back(static_cast<char>(*p));
      ++p, --left;
      continue;
    }
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(c), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(m));
    p += n, left -= n;
  }
  return out;
}

// The inside of "[...]" in a host part: an IPv6 address (optionally with a
// zone) or a future address form "v{hex}.{text}".
bool valid_bracketed_host(std::string_view host) {
  if (host.empty()) return false;
  if (host[0] == 'v' || host[0] == 'V') {
    auto dot = host.find('.');
    return dot != std::string_view::npos && dot > 1 && dot + 1 < host.size() &&
           std::all_of(host.begin() + 1, host.begin() + static_cast<long>(dot), ascii_hex);
  }
  std::string_view address = host.substr(0, host.find('%'));
  if (address.find(':') == std::string_view::npos) return false;
  return std::all_of(address.begin(), address.end(),
                     [](char c) { return ascii_hex(c) || c == ':' || c == '.'; });
}

}  // namespace

std::vector<std::string> extract_urls(std::string_view text) {
  std::vector<std::string> links;
  std::unordered_set<std::string> seen;
  const pcre2_code* re = url_re();
  if (!re) return links;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
      pcre2_match_data_create_from_pattern(re, nullptr));
  if (!match) return links;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  PCRE2_SIZE start = 0;
  while (start < text.size()) {
    if (pcre2_match(re, subject, text.size(), start, 0, match.get(), nullptr) < 0) break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
    const size_t begin = ovector[0];
    const bool bare = ovector[2] != PCRE2_UNSET;
    if (bare && !is_host(text.substr(ovector[2], ovector[3] - ovector[2]))) {
      // Nothing begins inside the host either: no link follows a word
      // character or a point, and none of its characters is ":".
      start = ovector[3];
      continue;
    }
    const size_t end = path_end(text, ovector[1]);
    start = end;
    std::string link(text.substr(begin, end - begin));
    cut_trailing(link);
    if (bare) link.insert(0, "https://");
    // A scheme with nothing after it ("see https://.") is no link.
    if (link.ends_with("://")) continue;
    if (seen.insert(link).second) links.push_back(std::move(link));
  }
  return links;
}

std::string site_name(std::string_view url) {
  // Scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  auto colon = url.find(':');
  if (colon != std::string_view::npos && colon > 0 && ascii_alpha(url[0]) &&
      std::all_of(url.begin(), url.begin() + static_cast<long>(colon), [](char c) {
        return ascii_alpha(c) || ascii_digit(c) || c == '+' || c == '-' || c == '.';
      }))
    url.remove_prefix(colon + 1);
  if (url.substr(0, 2) != "//") return {};
  url.remove_prefix(2);
  std::string_view netloc = url.substr(0, url.find_first_of("/?#"));

  // An unmatched bracket anywhere makes the host part unreadable.
  if ((netloc.find('[') == std::string_view::npos) != (netloc.find(']') == std::string_view::npos)) return {};
  std::string_view hostinfo = netloc;
  if (auto at = hostinfo.rfind('@'); at != std::string_view::npos) hostinfo.remove_prefix(at + 1);
  std::string_view host;
  if (hostinfo.find('[') != std::string_view::npos) {
    // "[address]" or "[address]:port", nothing before the bracket.
    auto close = hostinfo.find(']');
    if (hostinfo[0] != '[' || close == std::string_view::npos) return {};
    std::string_view after = hostinfo.substr(close + 1);
    if (!after.empty() && after[0] != ':') return {};
    host = hostinfo.substr(1, close - 1);
    if (!valid_bracketed_host(host)) return {};
  } else {
    host = hostinfo.substr(0, hostinfo.find(':'));
  }
  std::string name = lower(host);
  if (name.starts_with("www.")) name.erase(0, 4);
  return name;
}

bool has_http_scheme(std::string_view text) {
  return starts_with_ci(text, "http://") || starts_with_ci(text, "https://");
}

}  // namespace pelmora
