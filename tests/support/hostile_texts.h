// Texts that look like Tcl script, options or Tk %-fields, and texts that
// stress Unicode handling. Every text the interface shows can come from a web
// page: each of these must read back exactly as given and run nothing.
#pragma once

#include <string>
#include <utility>

namespace pelmora::test {

// Each with a name to report it by (its text can hold anything). MARKER is
// replaced by a test with a file's path: a text that ran would create it.
inline const std::pair<const char*, std::string> kHostileTexts[] = {
    {"exec_in_brackets", "[exec touch MARKER]"},
    {"set_in_brackets", "[set ::pwned 1]"},
    {"dollar_variables", "$::pwned ${::pwned} $::env(HOME)"},
    {"open_brace", "{unbalanced [set ::pwned 1]"},
    {"close_brace", "unbalanced} [set ::pwned 1]"},
    {"braces_and_semicolons", "} ; set ::pwned 1 ; {"},
    {"lone_backslash", "\\"},
    {"trailing_backslash", "trailing backslash \\"},
    {"escaped_brackets", "\\[set ::pwned 1\\]"},
    {"quotes", "\"quoted [exec touch MARKER]\""},
    {"newlines", "line one\nset ::pwned 1\nline three"},
    {"leading_semicolon", "; set ::pwned 1"},
    {"option_name", "-text"},
    {"displayof_option", "-displayof"},
    {"percent_fields", "%W %d %% [set ::pwned 1]"},
    {"empty", ""},
    {"spaces", "   "},
    {"tab_and_crlf", "tab\there\r\n"},
    {"cyrillic", "Скачать [видео] $цена {скобки}"},
    {"outside_bmp", "emoji \xF0\x9F\x98\x80 and \xF0\x9D\x84\x9E outside the BMP"},
    {"outside_bmp_around_exec", "\xF0\x9F\x98\x80[exec touch MARKER]\xF0\x9F\x98\x80"},
};

}  // namespace pelmora::test
