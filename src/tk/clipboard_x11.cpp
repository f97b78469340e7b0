#include "tk/clipboard_x11.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmora::tk {
namespace {

using Kind = platform::ClipboardRead::Kind;

// A counted reference to a Tcl object.
class ObjRef {
 public:
  explicit ObjRef(Tcl_Obj* obj) : obj_(obj) {
    if (obj_) Tcl_IncrRefCount(obj_);
  }
  explicit ObjRef(std::string_view text)
      : ObjRef(Tcl_NewStringObj(text.data(), static_cast<int>(text.size()))) {}
  ~ObjRef() {
    if (obj_) Tcl_DecrRefCount(obj_);
  }
  ObjRef(ObjRef&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
  ObjRef(const ObjRef&) = delete;
  ObjRef& operator=(const ObjRef&) = delete;
  ObjRef& operator=(ObjRef&& other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
  }
  Tcl_Obj* get() const { return obj_; }

 private:
  Tcl_Obj* obj_;
};

// Tcl's encoding by name, released when this object goes.
class Encoding {
 public:
  explicit Encoding(const char* name) : encoding_(Tcl_GetEncoding(nullptr, name)) {}
  ~Encoding() {
    if (encoding_) Tcl_FreeEncoding(encoding_);
  }
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;
  Tcl_Encoding get() const { return encoding_; }

 private:
  Tcl_Encoding encoding_;
};

class DString {
 public:
  DString() { Tcl_DStringInit(&ds_); }
  ~DString() { Tcl_DStringFree(&ds_); }
  DString(const DString&) = delete;
  DString& operator=(const DString&) = delete;
  Tcl_DString* get() { return &ds_; }

 private:
  Tcl_DString ds_;
};

enum class Outcome { ok, none, no_reply };

// "clipboard get -type {type}". On success `result` holds the selection in
// the requested form. An error is classed by its error code: Tk reports an
// owner that never answered as {TK SELECTION IGNORED}; every other failure
// (no owner, form not offered, unreadable property) means no usable data.
Outcome clipboard_get(Tcl_Interp* interp, const char* type, ObjRef& result) {
  ObjRef words[] = {ObjRef(std::string_view("clipboard")), ObjRef(std::string_view("get")),
                    ObjRef(std::string_view("-type")), ObjRef(std::string_view(type))};
  Tcl_Obj* objv[] = {words[0].get(), words[1].get(), words[2].get(), words[3].get()};
  const int code = Tcl_EvalObjv(interp, 4, objv, TCL_EVAL_GLOBAL);
  Outcome outcome = Outcome::ok;
  if (code == TCL_OK) {
    result = ObjRef(Tcl_GetObjResult(interp));
  } else {
    outcome = Outcome::none;
    ObjRef options(Tcl_GetReturnOptions(interp, code));
    ObjRef key(std::string_view("-errorcode"));
    Tcl_Obj* error_code = nullptr;
    Tcl_Obj** parts = nullptr;
    int count = 0;
    if (Tcl_DictObjGet(nullptr, options.get(), key.get(), &error_code) == TCL_OK && error_code &&
        Tcl_ListObjGetElements(nullptr, error_code, &count, &parts) == TCL_OK && count >= 3 &&
        std::string_view(Tcl_GetString(parts[0])) == "TK" &&
        std::string_view(Tcl_GetString(parts[1])) == "SELECTION" &&
        std::string_view(Tcl_GetString(parts[2])) == "IGNORED")
      outcome = Outcome::no_reply;
  }
  Tcl_ResetResult(interp);
  return outcome;
}

// Tcl keeps strings in a modified UTF-8 (NUL as two bytes); the engine wants
// plain UTF-8.
std::string to_utf8(Tcl_Obj* text) {
  int length = 0;
  const char* data = Tcl_GetStringFromObj(text, &length);
  Encoding utf8("utf-8");
  if (!utf8.get()) return std::string(data, static_cast<size_t>(length));
  DString out;
  Tcl_UtfToExternalDString(utf8.get(), data, length, out.get());
  return std::string(Tcl_DStringValue(out.get()), static_cast<size_t>(Tcl_DStringLength(out.get())));
}

}  // namespace

platform::ClipboardRead read_x11_clipboard_once(Tcl_Interp* interp) {
  // The owner's list of forms tells text from, say, an image only: an owner
  // asked for a form it does not have may answer with what it has instead.
  std::vector<const char*> forms = {"UTF8_STRING", "STRING"};
  ObjRef targets(nullptr);
  switch (clipboard_get(interp, "TARGETS", targets)) {
    case Outcome::no_reply:
      return {Kind::no_reply, {}};
    case Outcome::none:
      break;  // no owner, or one that lists nothing: ask for the forms directly
    case Outcome::ok: {
      Tcl_Obj** names = nullptr;
      int count = 0;
      if (Tcl_ListObjGetElements(nullptr, targets.get(), &count, &names) != TCL_OK) break;
      std::vector<const char*> offered;
      for (const char* form : forms)
        for (int i = 0; i < count; ++i)
          if (std::string_view(Tcl_GetString(names[i])) == form) {
            offered.push_back(form);
            break;
          }
      forms = offered;
      break;
    }
  }
  for (const char* form : forms) {
    ObjRef text(nullptr);
    switch (clipboard_get(interp, form, text)) {
      case Outcome::ok:
        return {Kind::text, to_utf8(text.get())};
      case Outcome::no_reply:
        return {Kind::no_reply, {}};
      case Outcome::none:
        break;
    }
  }
  return {Kind::no_text, {}};
}

}  // namespace pelmora::tk
