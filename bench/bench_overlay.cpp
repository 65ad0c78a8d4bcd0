// The "Show Grid Info" overlay of the demonstration grid: 28 rows of 11 figures, 924 screen-to-ground
// conversions. Measured as the figures alone (core) and as the whole draw in the main window (308
// figures drawn into the layer over the video), against one conversion, so the draw's cost reads as a
// ratio. Run on a 1920x1080 screen: xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_overlay
#include "GridMarks.h"
#include "DemoGrid.h"
#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "grid/GridOverlay.h"
#include "ui_TolvaneLayout.h"

#include <QApplication>
#include <QCheckBox>

#include <benchmark/benchmark.h>

namespace {

VideoCapture *g_window = nullptr;

void BM_OneConversion(benchmark::State &state)
{
    const tolvane::GridFile grid = tolvane::demoGrid(QStringLiteral("bench.json"));
    double x = 740.0, y = 600.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(tolvane::getGroundCoords(grid.img2grd, x, y));
    }
}
BENCHMARK(BM_OneConversion);

void BM_ComputeOverlay(benchmark::State &state)
{
    const tolvane::GridFile grid = tolvane::demoGrid(QStringLiteral("bench.json"));
    const auto mode = static_cast<tolvane::OverlayMode>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvane::computeGridOverlay(grid.gridCoordinates, grid.img2grd, mode, 2.1));
}
BENCHMARK(BM_ComputeOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The whole draw, as when a box is ticked or a grid is loaded: class levels (a few distinct
// pictures) and accuracies (many).
void BM_DrawOverlay(benchmark::State &state)
{
    QCheckBox *box = state.range(0) == 0 ? g_window->ui()->chkboxShowHomoLevel : g_window->ui()->chkboxShowGridAccuracy;
    box->setChecked(true);
    for (auto _ : state) {
        g_window->showHomologationGrid();
        QCoreApplication::processEvents(); // the moves and pictures reach the screen
    }
    state.counters["figures"] = static_cast<double>(g_window->gridMarks()->figures()->figures().size());
}
BENCHMARK(BM_DrawOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MainWindowFixture fixture;
    SeenBox smallScreen;
    answerNextBox(&smallScreen, QMessageBox::Ok, 2000); // a screen below 1920x1080 warns once
    g_window = fixture.start();
    g_window->setConfigValue("discipline", "waterski");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window = nullptr;
    return 0;
}
