// Short Russian hints for yt-dlp's error messages.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// Turns one error text as Progress collects it (without "ERROR:") into a
// short hint that tells the user what to do, or gives `message` back
// unchanged when it is not recognised. A leading "[tag] id: " is left out of
// the matching, so a site name or a video id never decides the hint; the rest
// is compared in Unicode lower case (Cyrillic included) against the fragments
// of an ordered table, the first hit winning.
//
// Pure; thread-safe.
std::string explain_error(std::string_view message);

}  // namespace pelmora
