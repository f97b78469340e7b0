// Painting cost of the theme's images at their typical sizes.
#include <benchmark/benchmark.h>

#include "theme/ico.h"
#include "theme/logo.h"
#include "theme/painter.h"

namespace {

using namespace pelmora;

// Panel, card and button boxes with a border: side length in pixels.
void BM_PaintBoxBordered(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(paint_box(side, side, side / 6.0, "#2D2F33", "#4A4D52", 1.0));
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_PaintBoxBordered)->Arg(24)->Arg(76)->Arg(152);

void BM_PaintPill(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(paint_box(120, 8, 4, "#F5B342"));
}
BENCHMARK(BM_PaintPill);

// The thumbnail's background and corner mask at 100 % scale.
void BM_PaintThumbnailCorners(benchmark::State& state) {
  const std::vector<Layer> layers = {{inverted(rounded_rect(68, 38, 68, 38, 10)), std::string("#1E1F22")}};
  for (auto _ : state) benchmark::DoNotOptimize(paint(136, 76, layers));
}
BENCHMARK(BM_PaintThumbnailCorners);

void BM_PaintLogo(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(paint_logo(size));
}
BENCHMARK(BM_PaintLogo)->Arg(34)->Arg(64)->Arg(256);

// Pixels only, without the PNG encoding, to tell the two costs apart.
void BM_PaintLogoPixels(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::vector<Layer> layers = logo_layers(size);
  for (auto _ : state) benchmark::DoNotOptimize(paint_pixels(size, size, layers));
}
BENCHMARK(BM_PaintLogoPixels)->Arg(64)->Arg(256);

void BM_EncodePng(benchmark::State& state) {
  const Bytes rgba = paint_pixels(136, 76, box_layers(136, 76, 10, "#2D2F33", "#4A4D52"));
  for (auto _ : state) benchmark::DoNotOptimize(encode_png(136, 76, rgba));
}
BENCHMARK(BM_EncodePng);

void BM_MakeIco(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(make_ico());
}
BENCHMARK(BM_MakeIco);

}  // namespace
