/*
 * Searches the input for links and checks each one found, then passes the whole input to
 * site_name, where only an escaping exception can fail.
 */
#include "engine/links.h"

#include <set>

#include "fuzz/fuzz.h"
#include "platform/utf8.h"

namespace pelmora::fuzz {

void links(Data data) {
  const std::vector<std::string> found = extract_urls(text_of(data));
  std::set<std::string> seen;
  for (const std::string& link : found) {
    check(has_http_scheme(link), "a link without its scheme");
    // Adding 3 to the position of "://" gives the length up to its end; something must follow.
    check(link.size() > link.find("://") + 3, "a scheme alone");
    check(platform::is_valid_utf8(link), "a link that is not UTF-8");
    check(seen.insert(link).second, "a link found twice");
    const std::vector<std::string> again = extract_urls(link);
    check(again.size() == 1 && again[0] == link, "a link that does not give itself back");
    check(platform::is_valid_utf8(site_name(link)), "a site name that is not UTF-8");
  }
  // Any text at all, read as a link.
  site_name(text_of(data));
}

}  // namespace pelmora::fuzz
