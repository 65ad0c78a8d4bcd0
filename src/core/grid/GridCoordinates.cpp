/*
 * Holds the twelve grid points as an ordered list of named entries. The default record zeroes
 * every point. fromEntries validates the entries read from a file, keeps unknown keys and the
 * order read, and fills in a missing surveyCm. Every lookup and setter goes through find, which
 * answers only for point keys, so unknown entries are preserved but never read or changed by name.
 */
#include "GridCoordinates.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

const std::array<std::string_view, 12> &GridCoordinates::pointKeys()
{
    static const std::array<std::string_view, 12> keys = {
        "screenUL", "screenUR", "screenLL", "screenLR", "screenCk", "surveyUL",
        "surveyUR", "surveyLL", "surveyLR", "surveyCk", "surveyRp", "surveyCm"};
    return keys;
}

std::size_t GridCoordinates::valueCount(std::string_view key)
{
    // surveyCm is tested first because it is also in pointKeys, where it would otherwise count as
    // 2.
    if (key == "surveyCm") return 3;
    const auto &keys = pointKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end() ? 2 : 0;
}

GridCoordinates::GridCoordinates()
{
    for (std::string_view key : pointKeys())
        m_entries.push_back({std::string(key), std::vector<double>(valueCount(key), 0.0), key.starts_with("screen"), {}});
}

std::optional<GridCoordinates> GridCoordinates::fromEntries(std::vector<Entry> entries, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error) *error = why;
        return std::nullopt;
    };
    for (const Entry &e : entries) {
        const std::size_t count = valueCount(e.key);
        // Unknown keys pass unchecked and stay in the record, so they are written back as read.
        if (count == 0) continue;
        if (e.values.size() != count)
            return fail(QStringLiteral("%1 must be a list of %2 numbers").arg(QString::fromStdString(e.key)).arg(count));
        // isfinite rejects NaN and both infinities.
        if (!std::all_of(e.values.begin(), e.values.end(), [](double v) { return std::isfinite(v); }))
            return fail(QStringLiteral("%1 holds a number out of range").arg(QString::fromStdString(e.key)));
    }
    // Duplicates are not rejected; find later returns the first entry with a given key.
    const auto present = [&entries](std::string_view key) {
        return std::any_of(entries.begin(), entries.end(), [key](const Entry &e) { return e.key == key; });
    };
    for (std::string_view key : pointKeys()) {
        if (present(key)) continue;
        if (key != "surveyCm") return fail(QStringLiteral("the point %1 is missing").arg(QString::fromUtf8(key.data(), key.size())));
        // Grids surveyed before the camera position was recorded.
        entries.push_back({std::string(key), {0.0, 0.0, 0.0}, false, {}});
    }
    return GridCoordinates(std::move(entries));
}

GridCoordinates::Entry *GridCoordinates::find(std::string_view key)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [key](const Entry &e) { return e.key == key; });
    // An entry whose key is not a point is hidden even though it is present in m_entries.
    return it == m_entries.end() || valueCount(key) == 0 ? nullptr : &*it;
}

const GridCoordinates::Entry *GridCoordinates::find(std::string_view key) const
{
    // The const overload reuses the non-const search, which only reads.
    return const_cast<GridCoordinates *>(this)->find(key);
}

const std::vector<double> &GridCoordinates::values(std::string_view key) const
{
    // Every point is present by construction; an unknown name reads as nothing.
    static const std::vector<double> none;
    const Entry *e = find(key);
    return e ? e->values : none;
}

std::array<double, 2> GridCoordinates::point(std::string_view key) const
{
    const std::vector<double> &v = values(key);
    // surveyCm yields its X and Y, and an unknown key yields (0, 0).
    return v.size() >= 2 ? std::array<double, 2>{v[0], v[1]} : std::array<double, 2>{0.0, 0.0};
}

void GridCoordinates::setScreen(std::string_view key, int x, int y)
{
    // The size check makes setScreen ignore surveyCm, whose three numbers do not match.
    if (Entry *e = find(key); e && e->values.size() == 2) {
        e->values = {double(x), double(y)};
        e->whole = true;
    }
}

void GridCoordinates::setSurvey(std::string_view key, const std::vector<double> &values)
{
    // A vector of the wrong length is dropped without notice. Survey values lose whole, so they
    // are written with decimals.
    if (Entry *e = find(key); e && e->values.size() == values.size()) {
        e->values = values;
        e->whole = false;
    }
}

} // namespace tolvane
