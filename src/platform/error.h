// The one error type of the program.
//
// Most operations never fail: optional features yield std::optional, false or
// an empty text. The few that report a failure to their caller (saving the
// settings, reading the clipboard, creating or opening folders and files)
// throw pelmora::Error, whose what() is the system's message in a form that
// can be shown to the user after a Russian lead-in.
#pragma once

#include <stdexcept>
#include <string>

namespace pelmora {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pelmora
