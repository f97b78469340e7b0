/*
 * Asks the error's own category for the generic equivalent; a code without one yields nullopt.
 */
#include "platform/error_text_kind.h"

namespace pelmora::platform {

std::optional<std::errc> error_kind(const std::error_code& ec) {
  if (!ec) return std::nullopt;
  const std::error_condition condition = ec.default_error_condition();
  if (condition.category() != std::generic_category()) return std::nullopt;
  return static_cast<std::errc>(condition.value());
}

}  // namespace pelmora::platform
