// Paint of the progress gauge: the start-up splash's load bar (140 x 15, no border, two
// 6 x 15 textures, the fore one see-through, no text) and a wide textured bar with its
// percentage text (1920 x 200). Each iteration is one whole paint into the control's
// surface, as the control does it on every visible change.
//   QT_QPA_PLATFORM=offscreen build/bench/bench_gauge
#include "cm_TavGauges.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

// A bead, rounded at its ends, on a plain ground: the splash's texture shape.
TBitmap beadTexture(TColor ground, TColor bead)
{
    TBitmap t(6, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inBead = x >= 1 && x <= 4 && y >= 2 && y <= 12 && !((x == 1 || x == 4) && (y == 2 || y == 12));
            t.SetPixel(x, y, inBead ? TColor(bead + (y << 10)) : ground);
        }
    return t;
}

void texturedGauge(TTavGauge& g, int width, int height)
{
    g.SetBorderStyle(bsNone);
    g.SetBackColor(clGrayText);
    g.SetTextureOnBack(beadTexture(0x8CE6F0, 0x1F5F5F));
    g.SetTextureOnFore(beadTexture(0x00FF00, 0x0080FF));
    g.SetTransparentFore(true);
    g.resize(width, height);
}

void SplashGauge(benchmark::State& state)
{
    TTavGauge g;
    texturedGauge(g, 140, 15);
    g.SetShowText(false);
    g.SetProgress(61);
    for (auto _ : state) {
        g.Paint();
        benchmark::DoNotOptimize(g.Canvas().ScanLine(0));
    }
}
BENCHMARK(SplashGauge)->Unit(benchmark::kMicrosecond);

void WideTexturedBarWithText(benchmark::State& state)
{
    TTavGauge g;
    texturedGauge(g, 1920, 200);
    g.Font().SetHeight(-48);
    g.Font().SetStyle(fsBold);
    g.SetProgress(int(state.range(0)));
    for (auto _ : state) {
        g.Paint();
        benchmark::DoNotOptimize(g.Canvas().ScanLine(0));
    }
}
BENCHMARK(WideTexturedBarWithText)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    int qtArgc = 1;
    QApplication app(qtArgc, argv); // fonts need the application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
