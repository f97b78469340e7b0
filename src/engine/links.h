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
// starting "http://" or "https://" (ASCII letters in any case), or a host
// name whose top-level part is two or more ASCII letters, followed by "/" and
// more, which gets "https://" put in front. A link ends before white space
// (is_space), "<", ">" and quotes. Closing punctuation (". , ; : ! ? » ”")
// and unbalanced closing parentheses at its end belong to the surrounding
// text and are cut, in any mix, until none is left; a scheme with nothing
// after it is no link. Every link found is found again, alone and unchanged,
// in its own text. Time and memory grow in proportion to the text.
std::vector<std::string> extract_urls(std::string_view text);

// The lower-cased host of `url` without user, password, port, IPv6 brackets
// and one leading "www.": "https://www.Example.com/x" gives "example.com".
// Empty when the link has no host or its host part cannot be parsed.
std::string site_name(std::string_view url);

// True when `text` begins with "http://" or "https://", in any letter case.
bool has_http_scheme(std::string_view text);

}  // namespace pelmora
