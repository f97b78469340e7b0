// The system's errors in the user's words.
//
// The system's own texts are English (or whatever the system's language is)
// and name the failed call rather than what is wrong. The common failures of
// creating, writing and opening folders and files get a short Russian
// sentence; any other error keeps the system's text. Callers that show the
// sentence keep the system's text for the program log.
//
// Thread safety: any thread.
#pragma once

#include <string>
#include <system_error>

namespace pelmora::platform {

// One of: "Такой папки нет.", "Нет прав доступа.", "На месте папки лежит
// файл.", "На диске закончилось место.", "Диск открыт только для чтения.",
// "Слишком длинный путь."; for any other error its message().
std::string error_words(const std::error_code& ec);

}  // namespace pelmora::platform
