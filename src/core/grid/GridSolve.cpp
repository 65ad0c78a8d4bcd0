/*
 * Solves for a grid's eight coefficients from its four corners. img2GrdCoords gathers survey and
 * screen values into CornerLists in UR, LR, UL, LL order. buildGridSystem turns each corner into
 * two linear equations, gridSystemRank tests the 8 × 8 block with an SVD, and solve runs
 * Gauss–Jordan elimination with the grid's exchange rule. computeTransformationCoefficients chains
 * these steps and falls back to solvePivoted on the untouched system.
 */
#include "GridSolve.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tolvane {
namespace {

bool allFinite(const std::array<double, 4> &v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// Divides row i by its pivot and clears column i from every other row.
void eliminateColumn(GridSystem &a, int i)
{
    // The caller must already have checked that a[i][i] is nonzero. Scaling the whole row,
    // right-hand column included, makes the pivot 1.
    const double reciprocal = 1.0 / a[i][i];
    for (double &v : a[i]) v *= reciprocal;
    for (int j = 0; j < 8; ++j) {
        if (j == i) continue;
        const double factor = a[j][i];
        // k runs to 9 so the right-hand column takes the same row operations. After all eight
        // columns the block is the identity.
        for (int k = 0; k < 9; ++k) a[j][k] -= factor * a[i][k];
    }
}

// The grid's exchange rule: when the next row's next pivot equals the entry above it, bring up the
// first later row whose entry in that column differs.
void exchangeNextRow(GridSystem &a, int i)
{
    // Row 7 has no next row. If no later row differs in column i+1, the rows stay as they are.
    if (i >= 7 || a[i + 1][i + 1] != a[i][i + 1]) return;
    for (int z = i + 2; z < 8; ++z) {
        if (a[z][i + 1] != a[i + 1][i + 1]) {
            std::swap(a[i + 1], a[z]);
            return;
        }
    }
}

GridSolution coefficientsOf(const GridSystem &a)
{
    Img2Grd c{};
    // With the block reduced to the identity, column 8 holds c0 … c7 in order.
    for (int i = 0; i < 8; ++i) c[i] = a[i][8];
    if (!std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); }))
        return {std::nullopt, GridError::ZeroPivot}; // a pivot so small that the result overflowed
    return {c, GridError::None};
}

// Gauss–Jordan with partial pivoting, for systems the grid's own elimination cannot finish.
GridSolution solvePivoted(GridSystem a)
{
    for (int i = 0; i < 8; ++i) {
        int best = i;
        for (int r = i + 1; r < 8; ++r)
            if (std::abs(a[r][i]) > std::abs(a[best][i])) best = r;
        // When the largest magnitude at or below row i is zero, the whole rest of the column is
        // zero.
        if (a[best][i] == 0.0) return {std::nullopt, GridError::ZeroPivot};
        std::swap(a[i], a[best]);
        eliminateColumn(a, i);
    }
    return coefficientsOf(a);
}

} // namespace

QString gridErrorText(GridError error)
{
    switch (error) {
    case GridError::None: return {};
    case GridError::SurveyValues: return QStringLiteral("Cannot set up grid \u2014 check survey values.");
    case GridError::GridData: return QStringLiteral("Cannot process grid data.");
    case GridError::ZeroPivot: return QStringLiteral("Cannot set up grid.");
    }
    return {};
}

CornerLists img2GrdCoords(const GridCoordinates &gc)
{
    static constexpr std::array<std::string_view, 4> survey = {"surveyUR", "surveyLR", "surveyUL", "surveyLL"};
    static constexpr std::array<std::string_view, 4> screen = {"screenUR", "screenLR", "screenUL", "screenLL"};
    CornerLists p;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto g = gc.point(survey[i]);
        const auto s = gc.point(screen[i]);
        p.X[i] = g[0];
        p.Y[i] = g[1];
        p.U[i] = s[0];
        p.V[i] = s[1];
    }
    return p;
}

GridSystem buildGridSystem(const CornerLists &p)
{
    GridSystem a{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double U = p.U[i], V = p.V[i], X = p.X[i], Y = p.Y[i];
        // These rows come from X·(c3·U + c4·V + 1) = c0 + c1·U + c2·V. Moving the X terms left
        // gives c0 + c1·U + c2·V − c3·U·X − c4·V·X = X. The Y row is built the same way with c5,
        // c6 and c7.
        a[i] = {1.0, U, V, -U * X, -V * X, 0.0, 0.0, 0.0, X};
        a[i + 4] = {0.0, 0.0, 0.0, -U * Y, -V * Y, 1.0, U, V, Y};
    }
    return a;
}

int gridSystemRank(const GridSystem &a)
{
    cv::Mat block(8, 8, CV_64F);
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k) block.at<double>(r, k) = a[r][k];
    cv::Mat sigma;
    cv::SVD::compute(block, sigma, cv::SVD::NO_UV);
    double sigmaMax = 0.0;
    cv::minMaxLoc(sigma, nullptr, &sigmaMax);
    // Singular values at or below this scaled tolerance count as zero. An all-zero block gives a
    // tolerance of 0 and a rank of 0.
    const double tolerance = sigmaMax * 8 * std::numeric_limits<double>::epsilon();
    return cv::countNonZero(sigma > tolerance);
}

GridSolution solve(GridSystem a)
{
    for (int i = 0; i < 8; ++i) {
        exchangeNextRow(a, i);
        // A zero pivot ends the run, and computeTransformationCoefficients then retries with
        // pivoting.
        if (a[i][i] == 0.0) return {std::nullopt, GridError::ZeroPivot};
        eliminateColumn(a, i);
    }
    return coefficientsOf(a);
}

GridSolution computeTransformationCoefficients(const CornerLists &p)
{
    if (!allFinite(p.X) || !allFinite(p.Y) || !allFinite(p.U) || !allFinite(p.V))
        return {std::nullopt, GridError::GridData};
    const GridSystem a = buildGridSystem(p);
    for (const auto &row : a) // products of huge values overflow
        if (!std::all_of(row.begin(), row.end(), [](double v) { return std::isfinite(v); }))
            return {std::nullopt, GridError::GridData};
    if (gridSystemRank(a) < 8) return {std::nullopt, GridError::SurveyValues};
    GridSolution solution = solve(a);
    // coefficientsOf also reports overflowed results as ZeroPivot, so those results are retried
    // too. `a` is still the unreduced system, because solve worked on its own copy.
    if (solution.error == GridError::ZeroPivot) solution = solvePivoted(a);
    return solution;
}

} // namespace tolvane
