/*
 * Translates in two steps: error_kind() reduces the error to a generic kind, and words_for() finds
 * the sentence for it. When either has no answer, the error's own message is returned.
 */
#include "platform/error_text.h"

#include <optional>
#include <string_view>

#include "platform/error_text_kind.h"

namespace pelmora::platform {

namespace {

// The views point at string literals, so they outlive the call.
std::optional<std::string_view> words_for(std::errc kind) {
  switch (kind) {
    case std::errc::no_such_file_or_directory:
      return "Такой папки нет.";
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
      return "Нет прав доступа.";
    case std::errc::not_a_directory:
    // On Windows error_kind() already folds its own "exists" codes into not_a_directory.
    case std::errc::file_exists:
      return "На месте папки лежит файл.";
    case std::errc::no_space_on_device:
      return "На диске закончилось место.";
    case std::errc::read_only_file_system:
      return "Диск открыт только для чтения.";
    case std::errc::filename_too_long:
      return "Слишком длинный путь.";
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string error_words(const std::error_code& ec) {
  if (const std::optional<std::errc> kind = error_kind(ec))
    if (const std::optional<std::string_view> words = words_for(*kind)) return std::string(*words);
  return ec.message();
}

}  // namespace pelmora::platform
