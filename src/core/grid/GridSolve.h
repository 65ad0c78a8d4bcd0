#pragma once
// Computing the eight coefficients of a grid from its four corner buoys: eight linear equations,
// a rank test, then Gauss–Jordan elimination.
#include "GridCoordinates.h"
#include "GridTransform.h"

#include <QString>

#include <array>
#include <optional>

namespace tolvane {

// Why a computation gave no coefficients; the window shows the text in a "Grid Error" box.
enum class GridError {
    None,
    SurveyValues, // the corners do not determine a grid (rank below 8)
    GridData,     // a value of the record is not a usable number
    ZeroPivot,    // the elimination met a zero pivot
};

inline constexpr const char *kGridErrorTitle = "Grid Error";
QString gridErrorText(GridError error); // empty for None

// The corners in the fixed order UR, LR, UL, LL: survey X, Y and screen U, V.
struct CornerLists {
    std::array<double, 4> X{}, Y{}, U{}, V{};
};
CornerLists img2GrdCoords(const GridCoordinates &gc);

using GridSystem = std::array<std::array<double, 9>, 8>; // 8 × 8 block and the right-hand column

// Rows 0–3 are the X equations of UR, LR, UL, LL; rows 4–7 their Y equations.
GridSystem buildGridSystem(const CornerLists &p);

// Rank of the left 8 × 8 block: singular values above σmax · 8 · ε.
int gridSystemRank(const GridSystem &a);

struct GridSolution {
    std::optional<Img2Grd> img2grd; // empty on failure
    GridError error = GridError::None;
};

// Gauss–Jordan elimination without partial pivoting and with the grid's row-exchange rule (an
// exchange of the next row when its next pivot equals the entry above it). Fails on a zero pivot.
GridSolution solve(GridSystem a);

// The whole computation: unusable numbers, then the rank test, then `solve`. Where `solve` meets a
// zero pivot on corners that do determine a grid, the same system is solved with partial pivoting,
// so such a grid is not refused; wherever `solve` succeeds its coefficients are the result.
GridSolution computeTransformationCoefficients(const CornerLists &p);

} // namespace tolvane
