/*
 * Builds the demonstration grid in memory as grid number 1. The grid is then either turned into
 * JSON or written to disk, and both outputs come from the same demoGrid call.
 */
#include "DemoGrid.h"

namespace tolvane {

GridFile demoGrid(const QString &path)
{
    GridFile grid;
    grid.gridNum = 1;
    grid.gridDescription = QStringLiteral("Not a Real Grid");
    grid.gridFileName = path;
    GridCoordinates &gc = grid.gridCoordinates;
    // Screen points are whole-number pixel pairs, and survey points are pairs of reals.
    gc.setScreen("screenUL", 219, 123);
    gc.setScreen("screenUR", 1248, 123);
    gc.setScreen("screenLL", 50, 803);
    gc.setScreen("screenLR", 1430, 803);
    gc.setScreen("screenCk", 740, 803);
    gc.setSurvey("surveyUL", {100.0, 15.0});
    gc.setSurvey("surveyUR", {0.0, 15.0});
    gc.setSurvey("surveyLL", {100.0, -10.0});
    gc.setSurvey("surveyLR", {0.0, -10.0});
    gc.setSurvey("surveyCk", {50.0, -10.0});
    gc.setSurvey("surveyRp", {0.0, 0.0});
    // surveyCm is the only point given three values.
    gc.setSurvey("surveyCm", {0.0, 0.0, 0.0});
    // Rounded figures of the transform the record solves to, as shipped: a loaded grid is used as stored.
    grid.img2grd = {125.848, -0.1036, 0.0277, 3.25e-19, 0.000535, 21.463, 3.47e-18, -0.0445};
    return grid;
}

OrderedJson demoGridFile(const QString &path)
{
    // Only the JSON form is returned, and nothing touches the disk.
    return gridFileJson(demoGrid(path));
}

bool writeDemoGrid(const QString &path, QString *error)
{
    // writeGridFile receives only the grid, and the grid's gridFileName holds the same path.
    return writeGridFile(demoGrid(path), error);
}

} // namespace tolvane
