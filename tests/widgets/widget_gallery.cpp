// Widget gallery: every widget of the interface, for people to look at and for
// the gallery tests to take a screenshot of. Cards in each state the
// controller uses (queued, busy, downloading, post-processing, stopped,
// failed, done, done with errors; selected; with a cover and without), eliding
// labels, a link field holding four lines, the list of cards scrolled to its
// end, an open hint and an open dialog.
//
//   widget_gallery [--shot FILE]
//
// --shot writes a PNG screenshot once everything is drawn, and exits: of the
// whole screen with ImageMagick's "import" on X11 (the hint and the dialog are
// windows of their own), of the main window read back through GDI on Windows.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/support.h"
#include "support/window_shot.h"
#include "theme/png.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"
#include "widgets/card_list.h"
#include "widgets/dialogs.h"
#include "widgets/edit_menu.h"
#include "widgets/elided_label.h"
#include "widgets/job_card.h"
#include "widgets/link_input.h"
#include "widgets/tooltip.h"

namespace {

using namespace pelmora;

// A cover of the thumbnail's size: a diagonal gradient from the accent colour
// to the process colour, with a lighter band.
Bytes cover(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double t = static_cast<double>(x + y) / (width + height);
      const bool band = (x / 12 + y / 12) % 5 == 0;
      std::uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(0xF5 * (1 - t) + 0xA7 * t);
      p[1] = static_cast<std::uint8_t>(0xB3 * (1 - t) + 0x8B * t + (band ? 30 : 0));
      p[2] = static_cast<std::uint8_t>(0x42 * (1 - t) + 0xFA * t);
      p[3] = 255;
    }
  return encode_png(width, height, rgba);
}

struct Sample {
  const char* name;
  CardView view;
  bool with_cover;
  bool selected;
  bool audio;
};

std::vector<Sample> samples() {
  const std::string play = ICON_PLAY, pause = ICON_PAUSE, retry = ICON_RETRY;
  const std::string bar = "Horizontal.TProgressbar";
  return {
      {"queued",
       {"Закат над морем — 4K timelapse", "youtube.com · Лучшее", "В очереди", std::string(TEXT_2), "", 0,
        bar, false, pause, "Остановить"},
       false,
       false,
       false},
      {"busy",
       {"https://vk.com/video-12345_67890", "vk.com · 1080p", "Получение данных…", std::string(TEXT_2), "", 0,
        bar, true, pause, "Остановить"},
       false,
       false,
       false},
      {"downloading",
       {"Очень длинное название видео, которое не помещается в одну строку карточки и должно быть обрезано",
        "youtube.com · Канал о природе · 12:34 · 1080p · 245 МБ", "Загрузка", std::string(TEXT_2),
        "41% · 3,2 МБ/с · осталось 0:42", 41.23, bar, false, pause, "Остановить"},
       true,
       true,
       false},
      {"processing",
       {"Плейлист: Лекция 3 из 10", "rutube.ru · Лектор · 1:02:10 · 720p", "Обработка 3 из 10…",
        std::string(TEXT_2), "88% · 5,1 МБ/с", 88, "Process.Horizontal.TProgressbar", false, pause,
        "Остановить"},
       true,
       false,
       false},
      {"stopped",
       {"Концерт в парке", "twitch.tv · Запись · 2:15:00 · 720p", "Остановлено", std::string(TEXT_2), "12%",
        12.5, "Stopped.Horizontal.TProgressbar", false, play, "Продолжить"},
       false,
       false,
       false},
      {"failed",
       {"https://example.com/watch?v=missing", "example.com · Лучшее",
        "Видео недоступно: удалено или неверная ссылка.", std::string(DANGER), "", 100,
        "Failed.Horizontal.TProgressbar", false, retry, "Повторить"},
       false,
       false,
       false},
      {"done",
       {"Песня дня", "youtube.com · Исполнитель · 3:45 · MP3 · 5,1 МБ", "Готово", std::string(SUCCESS), "",
        100, "Done.Horizontal.TProgressbar", false, play, "Открыть файл"},
       true,
       false,
       true},
      {"done_with_errors",
       {"Сборник: Лучшее за год", "youtube.com · 42 видео · 720p",
        "Готово, ошибок: 2. Видео доступно только по подписке.", std::string(ACCENT), "", 100,
        "Done.Horizontal.TProgressbar", false, retry, "Повторить"},
       false,
       false,
       false},
  };
}

class Gallery {
 public:
  Gallery(tk::Interp& tk, Theme& theme) : tk_(tk), theme_(theme), root_(tk, ".") {}

  void build() {
    root_.wm_title("Pelmora widget gallery");
    root_.configure({{"-background", BG}});
    tk::Window outer = root_.create("ttk::frame", "g", {{"-padding", theme_.px(12)}});
    outer.pack({{"-fill", "both"}, {"-expand", 1}});
    outer.grid_columnconfigure(0, {{"-weight", 1}, {"-uniform", "c"}});
    outer.grid_columnconfigure(1, {{"-weight", 1}, {"-uniform", "c"}});

    // The cards, in two columns.
    tk::Window cards = outer.create("ttk::frame", "cards");
    cards.grid({{"-row", 0}, {"-column", 0}, {"-columnspan", 2}, {"-sticky", "nsew"}});
    cards.grid_columnconfigure(0, {{"-weight", 1}, {"-uniform", "c"}});
    cards.grid_columnconfigure(1, {{"-weight", 1}, {"-uniform", "c"}});
    int i = 0;
    for (const Sample& s : samples_) {
      auto card = std::make_unique<JobCard>(
          cards, s.name, theme_, s.audio ? ICON_MUSIC : ICON_VIDEO, [] {}, [] {}, [] {}, [] {}, [] {}, [] {},
          [](const tk::Event&) {});
      card->frame.grid({{"-row", i / 2},
                        {"-column", i % 2},
                        {"-sticky", "ew"},
                        {"-padx", theme_.px(4)},
                        {"-pady", theme_.px(4)}});
      card->render(s.view);
      if (s.with_cover) {
        const auto [w, h] = card->thumbnail.size;
        const Bytes png = cover(w, h);
        card->thumbnail.show(png);
      }
      card->set_selected(s.selected);
      cards_.push_back(std::move(card));
      ++i;
    }

    // The link field with four lines, eliding labels, and a short list.
    tk::Window left =
        outer.create("ttk::frame", "left", {{"-style", "Panel.TFrame"}, {"-padding", theme_.px(12)}});
    left.grid(
        {{"-row", 1}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", theme_.px(4)}, {"-pady", theme_.px(8)}});
    left.grid_columnconfigure(0, {{"-weight", 1}});
    link_ = std::make_unique<LinkInput>(left, "links", theme_, "Вставьте одну или несколько ссылок на видео");
    link_->window().grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}});
    const std::vector<std::string> lines = {"https://youtube.com/watch?v=a1", "https://vk.com/video-1_2",
                                            "https://rutube.ru/video/abc/", "https://twitch.tv/videos/42"};
    link_->insert_lines(lines);
    empty_link_ =
        std::make_unique<LinkInput>(left, "empty", theme_, "Вставьте одну или несколько ссылок на видео");
    empty_link_->window().grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", theme_.px(8)}});
    tk::Window entry = left.create("ttk::entry", "entry");
    entry.call("insert", "end", "/srv/users/user/Загрузки");
    entry.grid({{"-row", 2}, {"-column", 0}, {"-sticky", "ew"}});
    edit_menu(entry);
    for (int row = 0; row < 3; ++row) {
      auto label = std::make_unique<ElidedLabel>(
          left, "elided" + std::to_string(row), theme_.font_small,
          row == 0 ? "Короткий текст"
          : row == 1
              ? "Журнал: очень длинный заголовок, который не помещается и обрезается многоточием в конце"
              : "Emoji \xF0\x9F\x98\x80 и עברית, e\xCC\x81 с комбинирующим знаком — всё обрезается по "
                "символам целиком",
          tk::Options{{"-style", "PanelDim.TLabel"}});
      label->window().grid({{"-row", 3 + row},
                            {"-column", 0},
                            {"-sticky", "ew"},
                            {"-pady", tk::Obj::list({theme_.px(6), 0})}});
      labels_.push_back(std::move(label));
    }

    tk::Window right =
        outer.create("ttk::frame", "right", {{"-style", "Panel.TFrame"}, {"-padding", theme_.px(12)}});
    right.grid(
        {{"-row", 1}, {"-column", 1}, {"-sticky", "nsew"}, {"-padx", theme_.px(4)}, {"-pady", theme_.px(8)}});
    right.grid_columnconfigure(0, {{"-weight", 1}});
    right.grid_rowconfigure(0, {{"-weight", 1}});
    // The list of cards, its rows the samples again: a few in view, the
    // scroll bar beside them.
    list_ = std::make_unique<CardList>(right, "list", theme_,
                                       CardList::Actions{.bind = [this](JobCard& card, std::size_t row) {
                                         const Sample& s = samples_.at(row);
                                         card.render(s.view);
                                         card.set_selected(s.selected);
                                         card.thumbnail.set_icon(s.audio ? ICON_MUSIC : ICON_VIDEO);
                                         if (s.with_cover) {
                                           const auto [w, h] = card.thumbnail.size;
                                           card.thumbnail.show(cover(w, h));
                                         } else {
                                           card.thumbnail.clear();
                                         }
                                       }});
    list_->frame.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    list_->canvas.configure({{"-height", theme_.px(150)}});
    list_->set_rows(samples_.size());
    hinted_ = right.create("ttk::button", "hinted", {{"-text", ICON_SETTINGS}, {"-style", "Icon.TButton"}});
    hinted_->grid(
        {{"-row", 1}, {"-column", 0}, {"-sticky", "w"}, {"-pady", tk::Obj::list({theme_.px(8), 0})}});
    Tooltip::attach(*hinted_, "Настройки: подсказка открывается через 450 мс", theme_);
    tk_.update();
    list_->scroll_to_end();
  }

  // The hint, as the pointer resting on its button shows it. A dialog's grab
  // would keep the pointer's arrival away from the main window, and its
  // crossing events close hints: for the picture the grab is let go.
  void open_hint() {
    if (std::string grab = tk_.call("grab", "current").str(); !grab.empty())
      tk_.call("grab", "release", grab);
    if (tk_.call("winfo", "exists", hinted_->path() + ".tooltip").to_bool()) return;
    hinted_->event_generate("<Enter>");
    bool ready = false;
    tk_.after(Tooltip::DELAY + std::chrono::milliseconds(50), [&] { ready = true; });
    while (!ready) tk_.do_one_event(true);
  }

  // Opens the dialog; `while_open` runs once it is shown, then the dialog is
  // closed as its close button would.
  void with_dialog(std::function<void()> while_open) {
    tk_.after(std::chrono::milliseconds(200), [this, while_open] {
      while_open();
      for (const std::string& w : tk_.call("winfo", "children", ".").to_strings())
        if (tk_.call("winfo", "class", w).str() == "Toplevel" && tk_.call("wm", "transient", w).str() == ".")
          tk_.call(tk_.call("wm", "protocol", w, "WM_DELETE_WINDOW").str());
    });
    ask_yes_no(
        root_, theme_, "Pelmora",
        "Идёт загрузок: 2. Прервать и выйти?\n\nЧтобы продолжить позже, добавьте те же ссылки с теми же "
        "настройками.",
        "Прервать и выйти", "Остаться");
  }

 private:
  tk::Interp& tk_;
  Theme& theme_;
  tk::Window root_;
  std::vector<std::unique_ptr<JobCard>> cards_;
  std::unique_ptr<LinkInput> link_, empty_link_;
  std::vector<std::unique_ptr<ElidedLabel>> labels_;
  const std::vector<Sample> samples_ = samples();
  std::unique_ptr<CardList> list_;
  std::optional<tk::Window> hinted_;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> shot;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--shot" && i + 1 < argc) {
      shot = argv[++i];
    } else {
      std::fprintf(stderr, "usage: widget_gallery [--shot FILE]\n");
      return 2;
    }
  }
  try {
    tk::Interp tk;
    Theme theme(tk);
    Gallery gallery(tk, theme);
    gallery.build();
    tk.call("wm", "geometry", ".", "1240x780+0+0");
    tk.update();
    gallery.open_hint();
    if (!shot) {
      tk.main_loop();
      return 0;
    }
    int status = 1;
    gallery.with_dialog([&] {
      gallery.open_hint();
#ifdef _WIN32
      const std::string window = ".";
#else
      // The hint and the dialog are toplevels of their own: the whole screen.
      const std::string window = "root";
#endif
      if (window == "root") {
        bool ready = false;
        tk.after(std::chrono::milliseconds(300), [&] { ready = true; });
        while (!ready) tk.do_one_event(true);
        tk.update();
        status = test::run({test::require_tool("import").string(), "-window", "root", *shot}) == 0 ? 0 : 1;
      } else {
        status = test::write_screenshot(tk, window, *shot) ? 0 : 1;
      }
    });
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "widget_gallery: %s\n", e.what());
    return 1;
  }
}
