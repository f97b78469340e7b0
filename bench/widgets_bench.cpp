// The widgets on the paths that run most often: a card rendered with the
// values it already shows (every running download, several times a second),
// a card whose percent moved, an eliding label given a new long title, and
// cards made and destroyed by the hundred, with the memory each one holds.
// Needs a display; without one the benchmarks skip with a message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"
#include "widgets/elided_label.h"
#include "widgets/job_card.h"

namespace {

using namespace pelmora;

// One interpreter and theme for every benchmark: Tk keeps its display
// connection for the life of the process anyway.
struct Gui {
  tk::Interp tk;
  Theme theme{tk};
  tk::Window root{tk, "."};
  Gui() {
    root.wm_geometry("900x600+0+0");
    tk.update();
  }
};

Gui* gui(benchmark::State& state) {
#ifndef _WIN32
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("DISPLAY is not set: the widgets need Tk and a display (run under xvfb-run)");
    return nullptr;
  }
#endif
  static Gui* instance = new Gui;  // never destroyed: Tk stays up until the process ends
  return instance;
}

std::unique_ptr<JobCard> make_card(Gui& g, const std::string& name) {
  auto card = std::make_unique<JobCard>(
      g.root, name, g.theme, ICON_VIDEO, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [](const tk::Event&) {});
  card->frame.pack({{"-fill", "x"}});
  return card;
}

CardView running_view() {
  return CardView{.title = "Очень длинное название видео, которое едва помещается в строку карточки",
                  .meta = "example.com · 1080p · MP4 · 1.2 ГБ",
                  .status = "Загрузка",
                  .status_color = std::string(TEXT_2),
                  .rate = "41.2% · 2.0 МБ/с · 0:10",
                  .percent = 41.23,
                  .bar_style = "Horizontal.TProgressbar",
                  .busy = false,
                  .primary_icon = ICON_PAUSE,
                  .primary_tip = "Остановить"};
}

void BM_RenderUnchanged(benchmark::State& state) {
  Gui* g = gui(state);
  if (!g) return;
  auto card = make_card(*g, "unchanged");
  const CardView view = running_view();
  card->render(view);
  g->tk.update();
  for (auto _ : state) card->render(view);
}
BENCHMARK(BM_RenderUnchanged);

void BM_RenderChangedPercent(benchmark::State& state) {
  Gui* g = gui(state);
  if (!g) return;
  auto card = make_card(*g, "changed");
  CardView view = running_view();
  card->render(view);
  g->tk.update();
  int step = 0;
  for (auto _ : state) {
    view.percent = (step++ % 1000) / 10.0;  // a new value at one decimal every time
    card->render(view);
  }
}
BENCHMARK(BM_RenderChangedPercent);

void BM_ElidedLabelNewLongTitle(benchmark::State& state) {
  Gui* g = gui(state);
  if (!g) return;
  ElidedLabel label(g->root, "label", g->theme.font_title);
  label.window().pack({{"-fill", "x"}});
  g->tk.update();
  // Two 300-character titles, each too wide for the label, taken in turns
  // so that every call is a change.
  std::string titles[2];
  for (int i = 0; i < 300; ++i) {
    titles[0] += static_cast<char>('a' + i % 26);
    titles[1] += static_cast<char>('A' + i % 26);
  }
  int turn = 0;
  for (auto _ : state) label.set_text(titles[turn++ & 1]);
}
BENCHMARK(BM_ElidedLabelNewLongTitle);

// The resident memory of the process in kB (VmRSS), 0 where unknown.
double resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr);
  return 0;
}

void BM_CreateAndDestroy200Cards(benchmark::State& state) {
  Gui* g = gui(state);
  if (!g) return;
  constexpr int kCards = 200;
  make_card(*g, "warm").reset();  // the shared cover images, painted once per run
  // Measured in the first round: later rounds reuse the memory the earlier
  // ones freed and would show almost nothing.
  double per_card = 0;
  int round = 0;
  for (auto _ : state) {
    const double before = resident_kb();
    std::vector<std::unique_ptr<JobCard>> cards;
    for (int i = 0; i < kCards; ++i) {
      cards.push_back(make_card(*g, "c" + std::to_string(round) + "_" + std::to_string(i)));
      cards.back()->render(running_view());
    }
    g->tk.update_idletasks();
    if (round == 0) per_card = (resident_kb() - before) / kCards;
    for (auto& card : cards) card->destroy();
    cards.clear();
    ++round;
  }
  state.counters["rss_kB_per_card"] = per_card;
}
BENCHMARK(BM_CreateAndDestroy200Cards)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
