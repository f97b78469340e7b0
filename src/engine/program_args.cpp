/*
 * Sorts the arguments in one pass into options and texts, and stops at the first request for help
 * or unknown option, so whichever comes first decides the action.
 */
#include "engine/program_args.h"

namespace pelmora {

ProgramArgs parse_program_args(const std::vector<std::string>& args) {
  ProgramArgs out;
  // Cleared by the first "--"; a second one is then kept as text.
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      // A fresh result drops what was gathered so far: "--new-window --help" leaves new_window
      // false.
      return {.action = ProgramArgs::Action::help};
    } else if (options && arg == "--new-window") {
      // The size test lets a lone "-" through as text, and an empty argument also ends up there.
      out.new_window = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return {.action = ProgramArgs::Action::wrong, .wrong = "Неизвестный параметр: " + arg};
    } else {
      out.texts.push_back(arg);
    }
  }
  return out;
}

// The view covers a string literal, so it stays valid for the whole run.
std::string_view program_usage() {
  return "Использование: pelmora [--new-window] [--] [ССЫЛКА или ТЕКСТ…]\n"
         "\n"
         "Скачивание видео и аудио с веб-страниц через yt-dlp.\n"
         "\n"
         "Ссылки из аргументов добавляются в очередь с текущими настройками, как\n"
         "после вставки в поле ссылок и нажатия Enter. Аргумент может быть любым\n"
         "текстом: программа найдёт в нём ссылки.\n"
         "\n"
         "Если Пельмора уже запущена, ссылки передаются ей, её окно выходит на\n"
         "передний план, а новый запуск сразу завершается.\n"
         "\n"
         "Параметры:\n"
         "  --new-window  открыть отдельную программу, даже если одна уже запущена\n"
         "  -h, --help    показать эту справку и выйти\n"
         "  --            дальше только ссылки и текст, даже если они начинаются с «-»\n";
}

}  // namespace pelmora
