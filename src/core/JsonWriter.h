#pragma once
// The one writer of Tolvane's JSON files (configuration and grid files).
//
// The files are read by people and compared by tools, so their form is fixed: one line, ", " between
// members and ": " after names, no indentation, every character outside ASCII as a \u escape,
// whole numbers without a point and real numbers in the shortest form that reads back to the same
// double, always with a point or an exponent (30.0, 0.000535, 3.25e-19).
#include <nlohmann/json.hpp>
#include <string>

namespace tolvane {

using OrderedJson = nlohmann::ordered_json;

// Text of one JSON value in the file form described above.
std::string writeJson(const OrderedJson &value);

// Shortest round-trip text of a double: fixed notation for decimal exponents -4..15 (with ".0"
// when whole), otherwise d.ddde±XX. Non-finite values have no JSON form and are written as null.
std::string formatJsonDouble(double value);

} // namespace tolvane
