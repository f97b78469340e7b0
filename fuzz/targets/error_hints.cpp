#include "engine/error_hints.h"

#include "fuzz/fuzz.h"
#include "platform/utf8.h"

namespace pelmora::fuzz {

void error_hints(Data data) {
  const std::string_view message = text_of(data);
  const std::string hint = explain_error(message);
  check(hint == explain_error(message), "two answers to one message");
  if (hint != message) {
    // One of the hints: short Russian texts that end with a point.
    check(platform::is_valid_utf8(hint) && !hint.empty() && hint.size() < 400 && hint.ends_with("."),
          "something that is neither the message nor a hint");
  }
  // A fix comes only with a hint of the table, in every context.
  for (const ErrorContext context :
       {ErrorContext{}, ErrorContext{.ffmpeg = false, .js_runtime_missing = true}}) {
    const HintFix fix = error_fix(message, context);
    check(fix == error_fix(message, context), "two fixes for one message");
    if (fix != HintFix::none) check(explain_error(message, context) != message, "a fix without a hint");
  }
}

}  // namespace pelmora::fuzz
