#include "JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

using tolvane::formatJsonDouble;
using tolvane::OrderedJson;
using tolvane::writeJson;

TEST(JsonWriter, DoublesUseShortestRoundTripFormWithPointOrExponent)
{
    // Fixed notation runs from 0.0001 up to 1e15 (with ".0" added); outside that range the
    // exponent form is used, padded to two digits as in "1e-05". -0.0 keeps its sign.
    const struct { double value; const char *text; } cases[] = {
        {30.0, "30.0"}, {0.000535, "0.000535"}, {3.25e-19, "3.25e-19"}, {3.47e-18, "3.47e-18"},
        {125.848, "125.848"}, {-0.1036, "-0.1036"}, {-10.0, "-10.0"}, {0.0, "0.0"}, {-0.0, "-0.0"},
        {0.1, "0.1"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1e15, "1000000000000000.0"},
        {1e16, "1e+16"}, {123456789012345678.0, "1.2345678901234568e+17"}, {1.5e300, "1.5e+300"},
        {0.30000000000000004, "0.30000000000000004"}, {5e-324, "5e-324"},
    };
    for (const auto &c : cases) EXPECT_EQ(formatJsonDouble(c.value), c.text) << c.text;
}

TEST(JsonWriter, DoublesReadBackExactly)
{
    // The fixed seed makes a failing value reproducible; exponents are multiples of 3 from -90 to
    // 90, so magnitudes span about 1e-27 to 1e27.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        const double v = std::ldexp(mantissa(rng), exponent(rng) * 3);
        const std::string text = formatJsonDouble(v);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
        // Even whole values must show "." or "e", or they would read back as integers.
        EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
    }
}

TEST(JsonWriter, NonFiniteNumbersBecomeNullSoTheFileStaysJson)
{
    EXPECT_EQ(formatJsonDouble(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(formatJsonDouble(std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonWriter, OneLineWithFixedSeparatorsAndTypes)
{
    OrderedJson v = OrderedJson::object();
    v["b"] = 1;
    v["a"] = true;
    // 123.0 is stored as a double and keeps its ".0", while 219 and -4 stay integers.
    v["list"] = OrderedJson::array({219, 123.0, -4});
    v["empty"] = OrderedJson::array();
    v["obj"] = OrderedJson::object();
    v["off"] = false;
    v["none"] = nullptr;
    // The largest uint64 is written in full, not rounded through a double.
    v["big"] = std::uint64_t(18446744073709551615ull);
    EXPECT_EQ(writeJson(v), R"({"b": 1, "a": true, "list": [219, 123.0, -4], "empty": [], "obj": {}, )"
                            R"("off": false, "none": null, "big": 18446744073709551615})");
}

TEST(JsonWriter, TextIsPlainAsciiWithEscapes)
{
    const struct { const char *utf8; const char *written; } cases[] = {
        {"C:\\Users\\Ann\\Documents", R"("C:\\Users\\Ann\\Documents")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"Bj\xc3\xb6rk", R"("Bj\u00f6rk")"},
        {"\xe2\x86\x92", R"("\u2192")"},
        {"\xf0\x9f\x8f\x84", R"("\ud83c\udfc4")"},
        {"tab\there\nnew", R"("tab\there\nnew")"},
        {"\x01\x7f", R"("\u0001\u007f")"},
        {"/", R"("/")"},
    };
    for (const auto &c : cases) EXPECT_EQ(writeJson(OrderedJson(c.utf8)), c.written) << c.written;
}

TEST(JsonWriter, WrittenTextParsesBackToTheSameValue)
{
    const auto original = OrderedJson::parse(
        R"({"name": "Zo\u00eb \u2192 \ud83c\udfc4", "x": [1, 2.5, -3e-7], "nested": {"k": [true, null]}})");
    // Parsing the written text must give back a value equal to the parsed original, escapes and
    // the small exponent included.
    EXPECT_EQ(OrderedJson::parse(writeJson(original)), original);
}
