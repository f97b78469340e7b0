/*
 * Turns C++ values into reference-counted Tcl objects and back. Functions that make a new object
 * first see to it that Tcl is set up, and a non-null Obj accounts for one reference, which its
 * destructor gives back. Text that already has Tcl's internal form is passed on directly; other
 * text goes through the UTF-8 encoding. The conversions to numbers, booleans and lists throw
 * TclError when Tcl finds no such value.
 */
#include "tk/obj.h"

#include <algorithm>
#include <limits>

#include "platform/utf8.h"

namespace pelmora::tk {

namespace {

// Tcl's object allocator and encoding tables are set up by
// Tcl_FindExecutable, once per process, before the first object is made.
void ensure_tcl() {
  // The static's initializer runs on the first call only, so calling this before every object
  // creation costs little.
  static const bool ready = [] {
    Tcl_FindExecutable(nullptr);
    return true;
  }();
  (void)ready;
}

// The UTF-8 encoding handle is process-wide and kept for the life of the process.
Tcl_Encoding utf8_encoding() {
  static Tcl_Encoding encoding = [] {
    ensure_tcl();
    return Tcl_GetEncoding(nullptr, "utf-8");
  }();
  return encoding;
}

// Plain ASCII without NUL reads the same in UTF-8 and in Tcl's internal form.
bool plain_ascii(const char* data, std::size_t length) {
  return std::all_of(data, data + length, [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x80 test without
    // this cast.
    auto u = static_cast<unsigned char>(c);
    return u != 0 && u < 0x80;
  });
}

// Valid UTF-8 without NUL and without characters outside the BMP reads the
// same in Tcl's internal form too: only those two differ there. Most texts
// the program shows (Cyrillic ones included) take this way, which saves a
// conversion and two copies.
bool same_in_tcl(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  // A byte of 0xF0 or more leads a four-byte sequence, that is U+10000 and up; U+FFFF, the last
  // BMP character, still takes three bytes (EF BF BF).
  const bool bmp =
      std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xF0; });
  return bmp && platform::is_valid_utf8(text);
}

// Tcl takes lengths as int. A larger size throws here instead of wrapping, perhaps to a negative
// length, which Tcl reads as "up to the first NUL".
int checked_length(std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw TclError("value too large for Tcl");
  return static_cast<int>(n);
}

}  // namespace

TclError::TclError(const std::string& result, std::string error_info, std::string error_code)
    : pelmora::Error(result),
      result_(result),
      error_info_(std::move(error_info)),
      error_code_(std::move(error_code)) {}

std::string to_tcl_utf(std::string_view utf8) {
  if (same_in_tcl(utf8)) return std::string(utf8);
  Tcl_DString ds;
  // The length is checked before the call fills ds, so a throw from the check leaves nothing to
  // free.
  Tcl_ExternalToUtfDString(utf8_encoding(), utf8.data(), checked_length(utf8.size()), &ds);
  std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  return out;
}

std::string from_tcl_utf(const char* data, int length) {
  if (plain_ascii(data, static_cast<std::size_t>(length)))
    return std::string(data, static_cast<std::size_t>(length));
  Tcl_DString ds;
  Tcl_UtfToExternalDString(utf8_encoding(), data, length, &ds);
  // The length is passed because the result can hold NUL bytes: the internal pair C0 80 comes out
  // as a single 00, where a C string would end.
  std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  return out;
}

Obj::Obj(std::string_view text) {
  ensure_tcl();
  if (same_in_tcl(text)) {
    obj_ = Tcl_NewStringObj(text.data(), checked_length(text.size()));
  } else {
    std::string internal = to_tcl_utf(text);
    obj_ = Tcl_NewStringObj(internal.data(), checked_length(internal.size()));
  }
  // A new Tcl object starts with a count of 0; this takes the reference that the destructor drops.
  Tcl_IncrRefCount(obj_);
}

// A fresh object (count 0) becomes owned by the Obj alone. One that Tcl already holds gains a
// reference, and the holder keeps its own.
Obj Obj::adopt(Tcl_Obj* obj) {
  Obj o;
  o.obj_ = obj;
  if (obj) Tcl_IncrRefCount(obj);
  return o;
}

Obj Obj::list(std::initializer_list<Obj> items) {
  return list(std::span<const Obj>(items.begin(), items.size()));
}

Obj Obj::list(std::span<const Obj> items) {
  ensure_tcl();
  Tcl_Obj* l = Tcl_NewListObj(0, nullptr);
  // The list is owned before the loop, so a throw on a null item frees the half-built list. Its
  // count of 1 also keeps it unshared, which Tcl_ListObjAppendElement requires.
  Obj result = adopt(l);
  for (const Obj& item : items) {
    if (!item) throw TclError("null value in a list");
    Tcl_ListObjAppendElement(nullptr, l, item.get());
  }
  return result;
}

Obj Obj::strings(std::span<const std::string> items) {
  std::vector<Obj> objs(items.begin(), items.end());
  return list(objs);
}

Obj Obj::boolean(bool value) {
  ensure_tcl();
  return adopt(Tcl_NewBooleanObj(value ? 1 : 0));
}

Obj Obj::integer(long long value) {
  ensure_tcl();
  return adopt(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value)));
}

Obj Obj::real(double value) {
  ensure_tcl();
  return adopt(Tcl_NewDoubleObj(value));
}

Obj Obj::bytes(std::span<const std::uint8_t> data) {
  ensure_tcl();
  return adopt(Tcl_NewByteArrayObj(data.data(), checked_length(data.size())));
}

Obj Obj::bytes(std::string_view data) {
  ensure_tcl();
  return adopt(
      Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(data.data()), checked_length(data.size())));
}

Obj::Obj(const Obj& other) noexcept : obj_(other.obj_) {
  if (obj_) Tcl_IncrRefCount(obj_);
}

Obj::Obj(Obj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }

Obj& Obj::operator=(const Obj& other) noexcept {
  // Taking the new reference first makes self-assignment work: a count of 1 goes to 2 and back to
  // 1, while the reverse order would free the object in between.
  if (other.obj_) Tcl_IncrRefCount(other.obj_);
  if (obj_) Tcl_DecrRefCount(obj_);
  obj_ = other.obj_;
  return *this;
}

Obj& Obj::operator=(Obj&& other) noexcept {
  // Without this test a self-move would drop the value and leave the Obj null.
  if (this != &other) {
    if (obj_) Tcl_DecrRefCount(obj_);
    obj_ = other.obj_;
    other.obj_ = nullptr;
  }
  return *this;
}

Obj::~Obj() {
  if (obj_) Tcl_DecrRefCount(obj_);
}

std::string Obj::str() const {
  if (!obj_) return {};
  int length = 0;
  const char* data = Tcl_GetStringFromObj(obj_, &length);
  return from_tcl_utf(data, length);
}

long long Obj::to_int() const {
  // Tcl gets no interpreter below, so it leaves no message anywhere and the error text is made
  // here. A null Obj fails the same way, with empty quotes in the message.
  Tcl_WideInt v = 0;
  if (!obj_ || Tcl_GetWideIntFromObj(nullptr, obj_, &v) != TCL_OK)
    throw TclError("expected integer but got \"" + str() + "\"");
  return static_cast<long long>(v);
}

double Obj::to_double() const {
  double v = 0;
  if (!obj_ || Tcl_GetDoubleFromObj(nullptr, obj_, &v) != TCL_OK)
    throw TclError("expected floating-point number but got \"" + str() + "\"");
  return v;
}

bool Obj::to_bool() const {
  int v = 0;
  if (!obj_ || Tcl_GetBooleanFromObj(nullptr, obj_, &v) != TCL_OK)
    throw TclError("expected boolean value but got \"" + str() + "\"");
  return v != 0;
}

std::vector<Obj> Obj::to_list() const {
  if (!obj_) return {};
  int count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(nullptr, obj_, &count, &items) != TCL_OK)
    throw TclError("expected a list but got \"" + str() + "\"");
  std::vector<Obj> out;
  out.reserve(static_cast<std::size_t>(count));
  // The items array belongs to the list object and can go away when that object changes form, so
  // each element gets a reference of its own.
  for (int i = 0; i < count; ++i) out.push_back(adopt(items[i]));
  return out;
}

std::vector<std::string> Obj::to_strings() const {
  std::vector<std::string> out;
  for (const Obj& item : to_list()) out.push_back(item.str());
  return out;
}

std::vector<std::uint8_t> Obj::to_bytes() const {
  if (!obj_) return {};
  int length = 0;
  const unsigned char* data = Tcl_GetByteArrayFromObj(obj_, &length);
  return {data, data + length};
}

}  // namespace pelmora::tk
