#pragma once
// Grid files: one JSON object on one line holding gridNum, gridDescription, gridFileName,
// gridCoordinates (the record `gc`) and img2grd (the eight coefficients), in that order.
// A loaded grid is trusted: its coefficients are used as stored.
#include "GridCoordinates.h"
#include "GridTransform.h"
#include "JsonWriter.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvane {

struct GridFile {
    int gridNum = 1;           // the slot it was saved into; not used when loading
    QString gridDescription;
    QString gridFileName;      // where the file is written; on a load, the path actually opened
    GridCoordinates gridCoordinates;
    Img2Grd img2grd{};
};

// The description a save writes: "(no description)" in place of an empty one.
QString gridDescriptionForSave(const QString &description);

// The file object, keys in file order. Screen positions from clicks are written as whole numbers,
// survey values and coefficients as reals (15.0, 0.000535, 3.25e-19).
OrderedJson gridFileJson(const GridFile &grid);

// Writes the grid to grid.gridFileName, replacing the file atomically. Refuses (false, `error` says
// why) a grid holding a value that is not a finite number, or one that is no usable grid (GridUsable.h),
// so a saved file always loads again.
bool writeGridFile(const GridFile &grid, QString *error = nullptr);

struct GridFileLoad {
    std::optional<GridFile> grid; // empty when the file is not a whole, well-formed grid file
    QString error;                // why not, for the console; the window offers the grid setup
};

// Reads a grid file's text: keys in any order and spacing; gridCoordinates keeps the order read and
// gets surveyCm [0.0, 0.0, 0.0] appended when it lacks it. Requires gridFileName, gridDescription (text),
// gridCoordinates (every point a list of its count of numbers) and img2grd (eight numbers), nesting no
// deeper than kMaxJsonDepth, and a grid that can measure (gridUnusableReason).
GridFileLoad parseGridFile(const QByteArray &text);

// Reads the file at `path`; the loaded grid's gridFileName is `path`.
GridFileLoad readGridFile(const QString &path);

} // namespace tolvane
