/*
 * Turns xdg-open's exit status into the Russian reason that the POSIX opener reports.
 */
#include "platform/open_path.h"

namespace pelmora::platform {

std::string xdg_open_failure(int code) {
  switch (code) {
    case 1:
      return "Программа открытия (xdg-open) не приняла путь.";
    case 2:
      return "Файл не найден.";
    case 3:
      return "Нет программы, которая открывает такие файлы.";
    case 4:
      return "Программа для таких файлов не запустилась.";
    // An xdg-open ended by a signal arrives as 128 plus its number: SIGKILL, 9, shows as 137.
    default:
      return "Программа открытия (xdg-open) завершилась с кодом " + std::to_string(code) + ".";
  }
}

}  // namespace pelmora::platform
