/*
 * Checks decodeTextFile, which returns the decoded text with the name of the encoding that fit:
 * UTF-8 first, then Windows-1252, then Latin-1. It also drops a UTF-8 byte-order mark and turns CR
 * LF and lone CR into LF. The second test checks decodeWindows1252 alone over the 0x80–0x9F range,
 * where that code page differs from Latin-1.
 */
#include "ShowTextWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using tolvane::common::decodeTextFile;
using tolvane::common::decodeWindows1252;

namespace {

// One table row: a label for SCOPED_TRACE, the file bytes, the expected encoding name and the
// expected text.
struct DecodingCase {
    const char *label;
    QByteArray bytes;
    const char *encoding;
    QString text;
};

} // namespace

TEST(TextDecoding, FirstEncodingThatFitsWins)
{
    // A truncated UTF-8 sequence is not valid UTF-8, so it falls to Windows-1252. A single byte
    // undefined in Windows-1252 sends the whole file to Latin-1, including bytes Windows-1252
    // would have mapped. An empty file still yields a value, reported as UTF-8.
    const DecodingCase cases[] = {
        {"plain ASCII", "Tolvane 1.7.0\n", "UTF-8", QStringLiteral("Tolvane 1.7.0\n")},
        {"UTF-8 with accents and euro", "Skier: J\xC3\xB6rg \xE2\x82\xAC", "UTF-8",
         QString::fromUtf8("Skier: J\xC3\xB6rg \xE2\x82\xAC")},
        {"UTF-8 byte-order mark dropped", "\xEF\xBB\xBFnotes", "UTF-8", QStringLiteral("notes")},
        {"Windows-1252 quotes and dash", "\x93Jump\x94 \x96 51.2m \x80", "Windows-1252",
         QString::fromUtf8("\xE2\x80\x9CJump\xE2\x80\x9D \xE2\x80\x93 51.2m \xE2\x82\xAC")},
        {"Windows-1252 high Latin-1 range", "J\xF6rg \xA9", "Windows-1252", QString::fromUtf8("J\xC3\xB6rg \xC2\xA9")},
        {"undefined 0x81 falls to Latin-1", "a\x93" "b\x81", "Latin-1", QString::fromUtf8("a\xC2\x93" "b\xC2\x81")},
        {"undefined 0x9D falls to Latin-1", "\x9D", "Latin-1", QString::fromUtf8("\xC2\x9D")},
        {"truncated UTF-8 sequence", "ok\xE2\x82", "Windows-1252", QString::fromUtf8("ok\xC3\xA2\xE2\x80\x9A")},
        {"Windows line ends", "one\r\ntwo\rthree\n", "UTF-8", QStringLiteral("one\ntwo\nthree\n")},
        {"empty file", "", "UTF-8", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto decoded = decodeTextFile(c.bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->encoding.toStdString(), c.encoding);
        EXPECT_EQ(decoded->text.toStdString(), c.text.toStdString());
    }
}

TEST(TextDecoding, Windows1252TableRejectsOnlyUndefinedBytes)
{
    const QString undefined[] = {QStringLiteral("81"), QStringLiteral("8D"), QStringLiteral("8F"),
                                 QStringLiteral("90"), QStringLiteral("9D")};
    // Each byte from 0x80 to 0x9F must be refused if it is one of the five listed. Otherwise it
    // must decode to exactly one character at code 0x100 or above, which shows the code-page table
    // was used rather than the Latin-1 identity mapping.
    for (int byte = 0x80; byte <= 0x9F; ++byte) {
        // Upper-case hex without padding matches the list's spelling: 0x8d becomes "8D".
        const QString hex = QString::number(byte, 16).toUpper();
        const bool isUndefined = std::find(std::begin(undefined), std::end(undefined), hex) != std::end(undefined);
        const auto text = decodeWindows1252(QByteArray(1, static_cast<char>(byte)));
        EXPECT_EQ(text.has_value(), !isUndefined) << "byte 0x" << hex.toStdString();
        if (text) {
            ASSERT_EQ(text->size(), 1);
            EXPECT_GE(text->at(0).unicode(), 0x100) << "byte 0x" << hex.toStdString();
        }
    }
    // Several defined bytes in one buffer must decode together, not only one at a time.
    EXPECT_EQ(decodeWindows1252("\x8A\x8C\x99\x9F")->toStdString(),
              QString::fromUtf8("\xC5\xA0\xC5\x92\xE2\x84\xA2\xC5\xB8").toStdString());
}
