// The generic kind of a system error: the C library's error numbers, and on
// Windows the system's own codes of the same meaning. Used by error_text.cpp.
#pragma once

#include <optional>
#include <system_error>

namespace pelmora::platform {

std::optional<std::errc> error_kind(const std::error_code& ec);

}  // namespace pelmora::platform
