#pragma once
// The grid coordinate record `gc`: where the four corner buoys, the check buoy, the ramp and the camera
// lie, on the screen and on the surveyed water. It is written whole into grid files and read back.
#include <nlohmann/json.hpp>

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class GridCoordinates {
public:
    struct Entry {
        std::string key;
        std::vector<double> values;   // two numbers per point, three for surveyCm
        bool whole = false;           // written without a decimal point (screen positions from clicks)
        nlohmann::ordered_json other; // a key this program does not know, kept as read; null otherwise
    };

    // The record before any grid: the twelve points in record order, all zero.
    GridCoordinates();

    // Builds a record read from a file, keeping the keys in the order read. Every point but surveyCm
    // must be present with its count of finite numbers; a missing surveyCm is appended as zeros.
    // Returns nothing and sets `error` when the entries do not form a record.
    static std::optional<GridCoordinates> fromEntries(std::vector<Entry> entries, QString *error = nullptr);

    // The twelve keys in record order: screenUL … screenCk, surveyUL … surveyCk, surveyRp, surveyCm.
    static const std::array<std::string_view, 12> &pointKeys();
    // How many numbers the point `key` holds: 2, 3 for surveyCm, 0 for a key that is not a point.
    static std::size_t valueCount(std::string_view key);

    const std::vector<Entry> &entries() const { return m_entries; }

    // The first two numbers of a point (x, y on the screen; X, Y on the water).
    std::array<double, 2> point(std::string_view key) const;
    const std::vector<double> &values(std::string_view key) const;

    // A screen position from a click or a nudge: whole pixels.
    void setScreen(std::string_view key, int x, int y);
    // Surveyed metres (surveyCm takes X, Y, Z). Other counts are ignored.
    void setSurvey(std::string_view key, const std::vector<double> &values);

private:
    explicit GridCoordinates(std::vector<Entry> entries) : m_entries(std::move(entries)) {}
    Entry *find(std::string_view key);
    const Entry *find(std::string_view key) const;

    std::vector<Entry> m_entries;
};

} // namespace tolvane
