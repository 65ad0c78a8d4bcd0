/*
 * Turns file bytes into text for names files and imports, and reads import files within a size
 * limit. decodeNamesText picks UTF-16 by its byte-order mark, else tries strict UTF-8, else falls
 * back to Windows-1252, which decodes every byte. Since the fallback accepts anything, the NUL
 * checks are what turn binary files away.
 */
#include "NamesText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace tolvane {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; its five unassigned bytes keep their
// Latin-1 (control character) meaning.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeWindows1252(const QByteArray &bytes)
{
    QString text;
    // Each byte gives exactly one UTF-16 unit, so the text is as long as the bytes.
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes outside 0x80-0x9F are their own code point, as in Latin-1; bytes inside that range
        // are looked up in the table by their offset from 0x80.
        text.append(QChar(byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : char16_t(byte)));
    }
    return text;
}

std::optional<QString> decodeStrict(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    // hasError is checked after this single call, so any invalid sequence fails the whole decode
    // instead of leaving replacement characters in the names.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> decodeNamesText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const auto encoding = bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        // An odd byte count cannot be whole UTF-16 units.
        if (bytes.size() % 2 != 0) return std::nullopt;
        auto text = decodeStrict(encoding, QByteArrayView(bytes).sliced(2));
        // A NUL in decoded UTF-16 counts as not text, as a NUL byte does in the other encodings.
        if (!text || text->contains(QChar(0))) return std::nullopt;
        return text;
    }
    // UTF-16 without a byte-order mark has a zero byte in every ASCII character, so it is refused
    // here rather than read as Windows-1252.
    if (bytes.contains('\0')) return std::nullopt;
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (auto text = decodeStrict(QStringConverter::Utf8, QByteArrayView(bytes).sliced(bom ? 3 : 0))) return text;
    return decodeWindows1252(bytes);
}

std::optional<QByteArray> readNamesImportBytes(const QString &path, qint64 maxBytes, QString *error)
{
    const QString shown = QFileInfo(path).fileName();
    auto fail = [&](const QString &why) -> std::optional<QByteArray> {
        if (error) *error = QStringLiteral("Could not read \"%1\": %2").arg(shown, why);
        return std::nullopt;
    };
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists()) return fail(QStringLiteral("it does not exist."));
    if (!info.isFile()) return fail(QStringLiteral("it is not a file."));
    // The size is checked before opening, so a larger file is never read. The limit is shown in
    // whole megabytes: 16 for kMaxNamesImportBytes.
    if (file.size() > maxBytes)
        return fail(QStringLiteral("it is larger than %1 MB, too large for a names list.").arg(maxBytes >> 20));
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString() + QLatin1Char('.'));
    // Reading one byte past the limit catches a file that grew after the size check.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) return fail(file.errorString() + QLatin1Char('.'));
    if (bytes.size() > maxBytes)
        return fail(QStringLiteral("it is larger than %1 MB, too large for a names list.").arg(maxBytes >> 20));
    return bytes;
}

} // namespace tolvane
