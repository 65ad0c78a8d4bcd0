/*
 * Converts grids between the GridFile struct and JSON text in both directions. Saving builds the
 * object with gridFileJson, refuses a grid with non-finite values or one that cannot measure, and
 * passes the text to writeFileAtomically. Loading runs readGridFile, then parseGridFile, then
 * readGrid, with readCoordinates and readNumbers checking each part. Each point list carries a
 * whole flag set while reading, so a list read as JSON integers is written back as integers. Load
 * failures come back as a GridFileLoad with an empty grid and a message, which readGridFile
 * prefixes with the path.
 */
#include "GridFile.h"

#include "AtomicFile.h"
#include "GridUsable.h"
#include "JsonDepth.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tolvane {
namespace {

constexpr qint64 kMaxGridFileBytes = 1 << 20; // a grid file is a few hundred bytes
constexpr double kLargestExactWhole = 9007199254740992.0; // 2^53

bool finite(double v) { return std::isfinite(v); }

OrderedJson numberJson(double v, bool whole)
{
    // A whole list is written as integers only while the value is integral and within ±2^53, where
    // every integer converts exactly. So 412.0 in a whole list is written as 412, while 15.0 in a
    // non-whole list stays 15.0.
    if (whole && v == std::trunc(v) && std::abs(v) <= kLargestExactWhole) return static_cast<std::int64_t>(v);
    return v;
}

OrderedJson coordinatesJson(const GridCoordinates &gc)
{
    OrderedJson coords = OrderedJson::object();
    for (const auto &e : gc.entries()) {
        // Keys whose valueCount is 0 keep the JSON value read for them in `other`, and it is
        // written back unchanged.
        if (GridCoordinates::valueCount(e.key) == 0) {
            coords[e.key] = e.other;
            continue;
        }
        OrderedJson list = OrderedJson::array();
        for (double v : e.values) list.push_back(numberJson(v, e.whole));
        coords[e.key] = std::move(list);
    }
    return coords;
}

bool allFinite(const GridFile &grid)
{
    const auto &entries = grid.gridCoordinates.entries();
    // Covers the eight coefficients and every numeric point value; values kept raw in `other` are
    // not checked.
    return std::all_of(grid.img2grd.begin(), grid.img2grd.end(), finite) &&
           std::all_of(entries.begin(), entries.end(), [](const GridCoordinates::Entry &e) {
               return std::all_of(e.values.begin(), e.values.end(), finite);
           });
}

// A list of exactly `count` finite numbers (any count when `count` is 0).
bool readNumbers(const OrderedJson &list, std::size_t count, std::vector<double> *values, bool *whole)
{
    // `count` is the fixed length the key needs. img2grd passes its array size, 8.
    if (!list.is_array() || (count != 0 && list.size() != count)) return false;
    values->clear();
    *whole = !list.empty();
    for (const auto &n : list) {
        if (!n.is_number()) return false;
        values->push_back(n.get<double>());
        *whole = *whole && !n.is_number_float();
    }
    // A list holding any non-finite value is refused as a whole, though `values` has already been
    // filled by then.
    return std::all_of(values->begin(), values->end(), finite);
}

GridFileLoad failure(const QString &why) { return {std::nullopt, why}; }

std::optional<GridCoordinates> readCoordinates(const OrderedJson &object, QString *error)
{
    if (!object.is_object()) {
        *error = QStringLiteral("gridCoordinates must be an object");
        return std::nullopt;
    }
    std::vector<GridCoordinates::Entry> entries;
    for (const auto &[key, value] : object.items()) {
        GridCoordinates::Entry e{key, {}, false, {}};
        const std::size_t count = GridCoordinates::valueCount(key);
        if (count == 0) {
            e.other = value;
        } else if (!readNumbers(value, count, &e.values, &e.whole)) {
            *error = QStringLiteral("%1 must be a list of %2 numbers").arg(QString::fromStdString(key)).arg(count);
            return std::nullopt;
        }
        entries.push_back(std::move(e));
    }
    // Entries are collected in the object's iteration order. fromEntries builds the record from
    // them and can still refuse it, setting `error`.
    return GridCoordinates::fromEntries(std::move(entries), error);
}

GridFileLoad readGrid(const OrderedJson &root)
{
    if (!root.is_object()) return failure(QStringLiteral("not a grid file: the text is not a JSON object"));
    for (const char *key : {"gridFileName", "gridDescription", "gridCoordinates", "img2grd"})
        if (!root.contains(key)) return failure(QStringLiteral("not a grid file: %1 is missing").arg(QLatin1String(key)));
    // gridDescription must be text, while the other required keys are only checked for presence
    // here.
    if (!root.at("gridDescription").is_string()) return failure(QStringLiteral("gridDescription must be text"));

    GridFile grid;
    QString error;
    auto coords = readCoordinates(root.at("gridCoordinates"), &error);
    if (!coords) return failure(error);
    grid.gridCoordinates = std::move(*coords);

    std::vector<double> c;
    bool whole = false;
    // Passing the array's size demands exactly eight numbers. The whole flag is read but not kept,
    // because gridFileJson writes the coefficients as reals.
    if (!readNumbers(root.at("img2grd"), grid.img2grd.size(), &c, &whole))
        return failure(QStringLiteral("img2grd must be a list of 8 numbers"));
    std::copy(c.begin(), c.end(), grid.img2grd.begin());

    grid.gridDescription = QString::fromStdString(root.at("gridDescription").get<std::string>());
    const auto &fileName = root.at("gridFileName");
    // A gridFileName that is not text is tolerated and loads as empty; readGridFile replaces it
    // with the opened path anyway.
    grid.gridFileName = fileName.is_string() ? QString::fromStdString(fileName.get<std::string>()) : QString();
    const auto &num = root.contains("gridNum") ? root.at("gridNum") : OrderedJson();
    // gridNum is optional. An integer from 1 to 4 is kept; anything else becomes 0, including a
    // missing key, 3.0 or 7.
    grid.gridNum = num.is_number_integer() && num.get<std::int64_t>() >= 1 && num.get<std::int64_t>() <= 4
                       ? int(num.get<std::int64_t>()) : 0;
    // The usability test runs last, on the fully built record and coefficients, so a file that
    // parses but cannot measure is still refused.
    if (const QString why = gridUnusableReason(grid.gridCoordinates, grid.img2grd); !why.isEmpty())
        return failure(QStringLiteral("not a usable grid: ") + why);
    return {std::move(grid), {}};
}

} // namespace

QString gridDescriptionForSave(const QString &description)
{
    return description.isEmpty() ? QStringLiteral("(no description)") : description;
}

OrderedJson gridFileJson(const GridFile &grid)
{
    OrderedJson file = OrderedJson::object();
    file["gridNum"] = grid.gridNum;
    file["gridDescription"] = gridDescriptionForSave(grid.gridDescription).toStdString();
    file["gridFileName"] = grid.gridFileName.toStdString();
    file["gridCoordinates"] = coordinatesJson(grid.gridCoordinates);
    file["img2grd"] = OrderedJson::array();
    for (double v : grid.img2grd) file["img2grd"].push_back(v);
    return file;
}

bool writeGridFile(const GridFile &grid, QString *error)
{
    // Non-finite values are refused before anything else, since JSON text has no way to write NaN
    // or infinity.
    if (!allFinite(grid)) {
        if (error) *error = QStringLiteral("The grid holds a value that is not a number; it was not saved.");
        return false;
    }
    // The same test as a load applies, so a grid refused here would also be refused when read
    // back.
    if (const QString why = gridUnusableReason(grid.gridCoordinates, grid.img2grd); !why.isEmpty()) {
        if (error) *error = QStringLiteral("The grid was not saved; it is not a usable grid: %1.").arg(why);
        return false;
    }
    return writeFileAtomically(grid.gridFileName, QByteArray::fromStdString(writeJson(gridFileJson(grid))), error);
}

GridFileLoad parseGridFile(const QByteArray &text)
{
    // Depth is checked on the raw bytes before parsing, so deeply nested text is refused without
    // the parser descending into it.
    if (!jsonDepthWithin(std::string_view(text.constData(), std::size_t(text.size()))))
        return failure(QStringLiteral("not a grid file: nested deeper than any grid file"));
    // With exceptions turned off, malformed text yields a discarded value instead of throwing.
    const OrderedJson root = OrderedJson::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) return failure(QStringLiteral("not a grid file: the text is not JSON"));
    try {
        return readGrid(root);
    } catch (const std::exception &e) { // a shape the checks above missed must still not end the program
        return failure(QStringLiteral("not a grid file: %1").arg(QString::fromUtf8(e.what())));
    }
}

GridFileLoad readGridFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return failure(QStringLiteral("%1: %2").arg(path, file.errorString()));
    if (file.size() > kMaxGridFileBytes) return failure(QStringLiteral("%1: too large for a grid file").arg(path));
    // Reading at most one byte past the limit lets the second size check catch a file that holds
    // more than its reported size, without reading all of it.
    const QByteArray text = file.read(kMaxGridFileBytes + 1);
    if (file.error() != QFileDevice::NoError) return failure(QStringLiteral("%1: %2").arg(path, file.errorString()));
    if (text.size() > kMaxGridFileBytes) return failure(QStringLiteral("%1: too large for a grid file").arg(path));
    GridFileLoad load = parseGridFile(text);
    // On success the stored name is replaced by the path actually opened. On failure the path
    // leads the message, followed by ": ".
    if (load.grid) load.grid->gridFileName = path;
    else load.error = path + QStringLiteral(": ") + load.error;
    return load;
}

} // namespace tolvane
