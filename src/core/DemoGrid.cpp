#include "DemoGrid.h"

#include "AtomicFile.h"

namespace tolvane {

OrderedJson demoGridFile(const QString &path)
{
    const auto point = [](auto x, auto y) { return OrderedJson::array({x, y}); };
    OrderedJson coords = OrderedJson::object();
    coords["screenUL"] = point(219, 123);
    coords["screenUR"] = point(1248, 123);
    coords["screenLL"] = point(50, 803);
    coords["screenLR"] = point(1430, 803);
    coords["screenCk"] = point(740, 803);
    coords["surveyUL"] = point(100.0, 15.0);
    coords["surveyUR"] = point(0.0, 15.0);
    coords["surveyLL"] = point(100.0, -10.0);
    coords["surveyLR"] = point(0.0, -10.0);
    coords["surveyCk"] = point(50.0, -10.0);
    coords["surveyRp"] = point(0.0, 0.0);
    coords["surveyCm"] = OrderedJson::array({0.0, 0.0, 0.0});

    OrderedJson grid = OrderedJson::object();
    grid["gridNum"] = 1;
    grid["gridDescription"] = "Not a Real Grid";
    grid["gridFileName"] = path.toStdString();
    grid["gridCoordinates"] = coords;
    grid["img2grd"] = OrderedJson::array({125.848, -0.1036, 0.0277, 3.25e-19, 0.000535, 21.463, 3.47e-18, -0.0445});
    return grid;
}

bool writeDemoGrid(const QString &path, QString *error)
{
    return writeFileAtomically(path, QByteArray::fromStdString(writeJson(demoGridFile(path))), error);
}

} // namespace tolvane
