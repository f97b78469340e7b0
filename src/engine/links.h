// Finding links in pasted text and naming a link's site.
//
// Texts are UTF-8. Both functions are pure and safe to call from any thread;
// they never fail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// Every link in `text`, in order of first appearance and without repeats
// (compared exactly, letter case included). A link is either an address
// starting "http://" or "https://" (any case), or a host name with an ASCII
// top-level part followed by "/" and more, which gets "https://" put in
// front. Closing punctuation (". , ; : ! ? » ”") and unbalanced closing
// parentheses at a link's end belong to the surrounding text and are cut.
std::vector<std::string> extract_urls(std::string_view text);

// The lower-cased host of `url` without user, password, port, IPv6 brackets
// and one leading "www.": "https://www.Example.com/x" gives "example.com".
// Empty when the link has no host or its host part cannot be parsed.
std::string site_name(std::string_view url);

// True when `text` begins with "http://" or "https://", in any letter case.
bool has_http_scheme(std::string_view text);

}  // namespace pelmora
