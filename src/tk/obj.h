// Values exchanged with the Tcl interpreter.
//
// Obj owns one reference to a Tcl_Obj. Every argument of a call into Tcl is an
// Obj built from a C++ value (text, number, byte array or list); the values are
// handed to Tcl as they are and never pasted into script text, so no text can
// change what a call does.
//
// Texts cross the boundary as standard UTF-8 in both directions (Tcl's own
// modified UTF-8, with its encoding of NUL and of characters outside the BMP,
// never leaks out).
//
// Thread safety: Tcl objects are not thread-safe. An Obj is created, copied,
// read and destroyed only on the thread of the interpreter it is used with.
#pragma once

#include <tcl.h>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace pelmora::tk {

// A Tcl error seen from C++: a call returned TCL_ERROR, or a value could not
// be converted. what() is the interpreter's result (the error message).
class TclError : public pelmora::Error {
 public:
  explicit TclError(const std::string& result, std::string error_info = {}, std::string error_code = {});

  const std::string& result() const { return result_; }
  // The interpreter's errorInfo: the message followed by Tcl's trace of the
  // commands being executed. Empty for conversion errors raised in C++.
  const std::string& error_info() const { return error_info_; }
  // The interpreter's errorCode list as text ("NONE" when Tcl set none).
  const std::string& error_code() const { return error_code_; }

 private:
  std::string result_;
  std::string error_info_;
  std::string error_code_;
};

class Obj {
 public:
  // The null Obj holds no value; passing it to Tcl is a programming error.
  Obj() noexcept = default;

  // Text, taken as UTF-8.
  Obj(std::string_view text);                                    // NOLINT(google-explicit-constructor)
  Obj(const std::string& text) : Obj(std::string_view(text)) {}  // NOLINT
  // A null pointer gives the empty text.
  Obj(const char* text) : Obj(text ? std::string_view(text) : std::string_view()) {}  // NOLINT

  // Numbers. bool and the character types are left out on purpose: a pointer
  // or a char converting to a number is never what a caller meant.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
           !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
      Obj(T value)  // NOLINT(google-explicit-constructor)
      : Obj(integer(static_cast<long long>(value))) {}
  template <std::floating_point T>
  Obj(T value)  // NOLINT(google-explicit-constructor)
      : Obj(real(static_cast<double>(value))) {}

  // A list of values; a nested list is an Obj made by list().
  static Obj list(std::initializer_list<Obj> items);
  static Obj list(std::span<const Obj> items);
  static Obj strings(std::span<const std::string> items);
  static Obj boolean(bool value);
  static Obj integer(long long value);
  static Obj real(double value);
  // Raw bytes (a Tcl byte array), for binary data such as PNG streams.
  static Obj bytes(std::span<const std::uint8_t> data);
  static Obj bytes(std::string_view data);

  // Takes a new reference to an object Tcl handed out (null stays null).
  static Obj adopt(Tcl_Obj* obj);

  Obj(const Obj& other) noexcept;
  Obj(Obj&& other) noexcept;
  Obj& operator=(const Obj& other) noexcept;
  Obj& operator=(Obj&& other) noexcept;
  ~Obj();

  Tcl_Obj* get() const noexcept { return obj_; }
  explicit operator bool() const noexcept { return obj_ != nullptr; }

  // The value as UTF-8 text ("" for the null Obj).
  std::string str() const;
  // Conversions by Tcl's own rules; throw TclError when the value has none.
  long long to_int() const;
  double to_double() const;
  bool to_bool() const;
  std::vector<Obj> to_list() const;
  std::vector<std::string> to_strings() const;  // list elements as texts
  std::vector<std::uint8_t> to_bytes() const;

 private:
  Tcl_Obj* obj_ = nullptr;
};

// Option name and value pairs, in the order they are given to Tk.
using Options = std::vector<std::pair<std::string, Obj>>;

// UTF-8 <-> Tcl's internal form.
std::string to_tcl_utf(std::string_view utf8);
std::string from_tcl_utf(const char* data, int length);

}  // namespace pelmora::tk
