/*
 * Tries a table of Windows codes first, then the error category's own translation, and gives
 * nullopt when neither leads to a generic kind.
 */
#include <windows.h>

#include "platform/error_text_kind.h"

namespace pelmora::platform {

std::optional<std::errc> error_kind(const std::error_code& ec) {
  if (!ec) return std::nullopt;
  // Only system codes use the table: the same number in the generic category is an errno value
  // with another meaning.
  if (ec.category() == std::system_category()) {
    // The system's codes, whatever the C++ library makes of them.
    switch (ec.value()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_DRIVE:
      case ERROR_BAD_NETPATH:
        return std::errc::no_such_file_or_directory;
      case ERROR_ACCESS_DENIED:
        return std::errc::permission_denied;
      case ERROR_DIRECTORY:
      // An existing file or folder is reported as not_a_directory, which error_words() words like
      // file_exists.
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS:
        return std::errc::not_a_directory;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return std::errc::no_space_on_device;
      case ERROR_WRITE_PROTECT:
        return std::errc::read_only_file_system;
      case ERROR_FILENAME_EXCED_RANGE:
        return std::errc::filename_too_long;
      default:
        // Leaves the switch only, so unlisted codes still reach the translation below.
        break;
    }
  }
  const std::error_condition condition = ec.default_error_condition();
  if (condition.category() != std::generic_category()) return std::nullopt;
  return static_cast<std::errc>(condition.value());
}

}  // namespace pelmora::platform
