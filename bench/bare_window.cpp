// The yardstick for the program's start-up: a C++ Tk program that does no
// more than open one empty window, the way the program opens its own (made
// while withdrawn, mapped fully transparent, drawn, then made opaque), at
// the program's default size. It stays open until it is killed.
//
//   bare_window            the empty window
//   bare_window fonts      plus what any window with text pays once: the
//                          font list and one label in a font of its own
//   bare_window photo      plus what any window with a picture pays once:
//                          one photo image of one pixel, shown
//   bare_window widgets    fonts, photo, and as many plain ttk widgets of
//                          the kinds of the program's main window, with
//                          text, in Tk's own theme
//
// The variants say how much of the program's start-up Tk itself spends.
#include <cstdio>
#include <exception>
#include <string>

#include "tk/interp.h"

namespace {

using pelmora::tk::Interp;

void fonts(Interp& tk) {
  tk.call("font", "families");
  tk.call("font", "create", "Body", "-family", "DejaVu Sans", "-size", 10);
  tk.call("pack", tk.call("ttk::label", ".fonts", "-text", "Загрузки", "-font", "Body"));
}

void photo(Interp& tk) {
  tk.call("image", "create", "photo", "pixel", "-width", 1, "-height", 1);
  tk.call("pack", tk.call("ttk::label", ".photo", "-image", "pixel"));
}

// The kinds and numbers of widgets of the main window with its empty list.
void widgets(Interp& tk) {
  int n = 0;
  auto make = [&](const char* kind, const std::string& parent, std::vector<pelmora::tk::Obj> options = {}) {
    std::string path = parent + ".w" + std::to_string(n++);
    std::vector<pelmora::tk::Obj> argv = {kind, path};
    argv.insert(argv.end(), options.begin(), options.end());
    tk.call_argv(argv);
    tk.call("pack", path, "-side", "left", "-padx", 2, "-pady", 2);
    return path;
  };
  const std::string top = make("ttk::frame", "");
  std::vector<std::string> frames = {top};
  for (int i = 0; i < 14; ++i) frames.push_back(make("ttk::frame", frames[static_cast<std::size_t>(i) / 3]));
  const char* texts[] = {"Pelmora",
                         "Качество",
                         "Контейнер",
                         "Папка",
                         "Загрузки",
                         "Здесь появятся ваши загрузки",
                         "YouTube, VK, Rutube, Twitch и сотни других сайтов",
                         "yt-dlp 2026.10.26 · ffmpeg: есть",
                         "Журнал программы",
                         "Вставьте одну или несколько ссылок на видео",
                         "",
                         "",
                         "",
                         ""};
  int i = 0;
  for (const char* text : texts)
    make("ttk::label", frames[static_cast<std::size_t>(i++ % 15)], {"-text", text});
  for (const char* text :
       {"Вставить", "Скачать", "Обзор…", "Открыть", "Очистить готовые", "Обновить yt-dlp", ""})
    make("ttk::button", frames[static_cast<std::size_t>(i++ % 15)], {"-text", text});
  for (const char* text : {"Совместимый H.264", "Весь плейлист", "Субтитры"})
    make("ttk::checkbutton", frames[static_cast<std::size_t>(i++ % 15)], {"-text", text});
  for (const char* value : {"Лучшее", "MP4"})
    make("ttk::combobox", frames[static_cast<std::size_t>(i++ % 15)], {"-values", value});
  make("ttk::entry", frames[3]);
  make("text", frames[4], {"-width", 40, "-height", 2});
  make("text", frames[5], {"-width", 40, "-height", 4});
  make("canvas", frames[6], {"-width", 400, "-height", 300});
  make("ttk::scrollbar", frames[6]);
  make("ttk::scrollbar", frames[5]);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string variant = argc > 1 ? argv[1] : "";
    Interp tk("Bare");
    tk.call("wm", "withdraw", ".");
    tk.call("wm", "title", ".", "Bare window");
    tk.call("wm", "geometry", ".", "1080x740");
    if (variant == "fonts" || variant == "widgets") fonts(tk);
    if (variant == "photo" || variant == "widgets") photo(tk);
    if (variant == "widgets") widgets(tk);
    tk.update_idletasks();
    tk.call("wm", "attributes", ".", "-alpha", 0.0);
    tk.call("wm", "deiconify", ".");
    tk.update();
    tk.call("wm", "attributes", ".", "-alpha", 1.0);
    tk.main_loop();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bare_window: %s\n", e.what());
    return 1;
  }
}
