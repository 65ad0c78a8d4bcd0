#include "JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace tolvane {
namespace {

void appendEscapedUnit(std::string &out, unsigned unit)
{
    char buf[8];
    // The value is masked to 16 bits, so the 8-byte buffer always fits the backslash, the u, four
    // hex digits and the terminator.
    std::snprintf(buf, sizeof buf, "\\u%04x", unit & 0xffffu);
    out += buf;
}

// Decodes one UTF-8 sequence starting at text[i]; returns the code point and advances i.
// A malformed sequence gives U+FFFD for its first byte.
unsigned nextCodePoint(const std::string &text, std::size_t &i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    std::size_t extra = 0;
    unsigned cp = 0;
    if (lead < 0x80) { ++i; return lead; }
    // For é (bytes C3 A9), the lead byte gives cp 0x03 and one extra byte, and 0x03<<6 | 0x29 =
    // 0xE9.
    if ((lead & 0xe0) == 0xc0) { extra = 1; cp = lead & 0x1f; }
    else if ((lead & 0xf0) == 0xe0) { extra = 2; cp = lead & 0x0f; }
    else if ((lead & 0xf8) == 0xf0) { extra = 3; cp = lead & 0x07; }
    else { ++i; return 0xfffd; }
    for (std::size_t k = 1; k <= extra; ++k) {
        // A sequence cut short by the end of the text, or a byte that is not a continuation, gives
        // U+FFFD. The scan then moves on one byte only, so the bytes that follow are decoded
        // afresh.
        if (i + k >= text.size() || (byte(i + k) & 0xc0) != 0x80) { ++i; return 0xfffd; }
        cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    i += extra + 1;
    return cp;
}

void writeString(std::string &out, const std::string &text)
{
    out += '"';
    // i is advanced inside nextCodePoint, by the length of each sequence.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned cp = nextCodePoint(text, i);
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (cp >= 0x20 && cp < 0x7f) {
                out += static_cast<char>(cp);
            } else if (cp < 0x10000) {
                appendEscapedUnit(out, cp);
            } else {
                const unsigned v = cp - 0x10000;
                appendEscapedUnit(out, 0xd800 + (v >> 10));
                appendEscapedUnit(out, 0xdc00 + (v & 0x3ff));
            }
        }
    }
    out += '"';
}

void writeValue(std::string &out, const OrderedJson &value)
{
    switch (value.type()) {
    case OrderedJson::value_t::object: {
        out += '{';
        bool first = true;
        // Members come out in insertion order, because OrderedJson keeps that order.
        for (const auto &[name, member] : value.items()) {
            if (!first) out += ", ";
            first = false;
            writeString(out, name);
            out += ": ";
            writeValue(out, member);
        }
        out += '}';
        break;
    }
    case OrderedJson::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto &element : value) {
            if (!first) out += ", ";
            first = false;
            writeValue(out, element);
        }
        out += ']';
        break;
    }
    case OrderedJson::value_t::string: writeString(out, value.get_ref<const std::string &>()); break;
    case OrderedJson::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    // Whole numbers print without a point, which keeps 5 apart from 5.0 in the file.
    case OrderedJson::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case OrderedJson::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case OrderedJson::value_t::number_float: out += formatJsonDouble(value.get<double>()); break;
    // Kinds with no JSON text print as null.
    case OrderedJson::value_t::null:
    case OrderedJson::value_t::discarded:
    case OrderedJson::value_t::binary: out += "null"; break;
    }
}

} // namespace

std::string formatJsonDouble(double value)
{
    if (!std::isfinite(value)) return "null";
    // Zero is handled on its own so that its sign survives and it still gets the ".0" of a real
    // number.
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest digits that read back to the same double, in scientific form: d[.ddd]e±X.
    char sci[64];
    // With no precision given, to_chars produces the shortest digits that read back exactly. For
    // example, 0.000535 becomes 5.35e-04.
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    std::string text(sci, res.ptr);
    const auto ePos = text.find('e');
    // The exponent and the bare digits are taken apart and laid out afresh below. For 5.35e-04 the
    // exponent is -4 and the digits are 535.
    const int exponent = std::atoi(text.c_str() + ePos + 1);
    std::string mantissa = text.substr(0, ePos);
    const bool negative = mantissa.front() == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;

    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            // An exponent of -4 gives "0.", then three zeros, then the digits: 0.000535.
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else if (static_cast<int>(digits.size()) <= exponent + 1) {
            out += digits + std::string(static_cast<std::size_t>(exponent + 1 - static_cast<int>(digits.size())), '0') + ".0";
        } else {
            // Otherwise the point goes after exponent+1 digits. 125.848 has digits 125848 and
            // exponent 2, which gives 125.848.
            out += digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                   digits.substr(static_cast<std::size_t>(exponent + 1));
        }
    } else {
        // Outside -4..15 the number stays in scientific form with at least two exponent digits, as
        // in 3.25e-19 or 1e+16.
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char expText[16];
        std::snprintf(expText, sizeof expText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += expText;
    }
    return out;
}

// Builds the whole text in one string.
std::string writeJson(const OrderedJson &value)
{
    std::string out;
    writeValue(out, value);
    return out;
}

} // namespace tolvane
