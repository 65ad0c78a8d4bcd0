// One screen-to-ground conversion: the cost of turning a click into a position on the water.
#include "DemoGrid.h"
#include "grid/GridSolve.h"
#include "grid/GridTransform.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GetGroundCoords(benchmark::State &state)
{
    const tolvane::GridFile grid = tolvane::demoGrid(QStringLiteral("bench.json"));
    const tolvane::Img2Grd c = *tolvane::computeTransformationCoefficients(tolvane::img2GrdCoords(grid.gridCoordinates)).img2grd;
    double x = 740.0, y = 600.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(tolvane::getGroundCoords(c, x, y));
    }
}
BENCHMARK(BM_GetGroundCoords);

} // namespace

BENCHMARK_MAIN();
