#include "engine/links.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utf8proc.h>

#include <algorithm>
#include <memory>

namespace pelmora {
namespace {

// Alternative 1: an explicit http(s) address. Alternative 2: a bare host with
// an ASCII top-level part and a path, not preceded by anything that would
// make it the tail of a longer name, a path or a mail address.
constexpr char kUrlPattern[] =
    R"(https?://[^\s<>"']+|(?<![\w/.@-])(?:www\.)?[\w-]+(?:\.[\w-]+)*\.[a-z]{2,}/[^\s<>"']+)";

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Compiled once; a compiled pattern may be shared by threads for matching.
const pcre2_code* url_re() {
  static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Pasted text is not trusted to be valid UTF-8: invalid sequences simply
    // never match instead of failing the whole search.
    return std::unique_ptr<pcre2_code, CodeDeleter>(pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(kUrlPattern), PCRE2_ZERO_TERMINATED,
        PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
  }();
  return code.get();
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

// Removes every trailing character of the closing punctuation set.
void cut_trailing_punctuation(std::string& link) {
  static const std::string_view marks[] = {".", ",", ";", ":", "!", "?", "\u00BB", "\u201D"};
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view mark : marks) {
      if (link.size() >= mark.size() && std::string_view(link).substr(link.size() - mark.size()) == mark) {
        link.resize(link.size() - mark.size());
        cut = true;
      }
    }
  }
}

void cut_unbalanced_parentheses(std::string& link) {
  auto opened = std::count(link.begin(), link.end(), '(');
  auto closed = std::count(link.begin(), link.end(), ')');
  while (!link.empty() && link.back() == ')' && closed > opened) {
    link.pop_back();
    --closed;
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
  const pcre2_code* re = url_re();
  if (!re) return links;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
      pcre2_match_data_create_from_pattern(re, nullptr));
  if (!match) return links;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  PCRE2_SIZE start = 0;
  while (start < text.size()) {
    int rc = pcre2_match(re, subject, text.size(), start, 0, match.get(), nullptr);
    if (rc < 0) break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
    // Both alternatives consume at least one character, so the search moves on.
    start = std::max(ovector[1], start + 1);
    std::string link(text.substr(ovector[0], ovector[1] - ovector[0]));
    cut_trailing_punctuation(link);
    cut_unbalanced_parentheses(link);
    if (!has_http_scheme(link)) link.insert(0, "https://");
    if (std::find(links.begin(), links.end(), link) == links.end()) links.push_back(std::move(link));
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
