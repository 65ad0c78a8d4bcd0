#pragma once
// Bytes of the names file and of name import files, turned into text. These files come from
// spreadsheets, scoring programs and older Windows installations, so they may be UTF-8, UTF-16 with a
// byte-order mark (a spreadsheet's "Unicode text" export) or Windows-1252.
#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvane {

// UTF-8 when the bytes are valid UTF-8 (a byte-order mark is dropped); UTF-16 LE or BE when they start
// with its byte-order mark; Windows-1252 otherwise. Nothing when the bytes are not text: invalid UTF-16,
// or a NUL byte anywhere else (a picture, a video, a spreadsheet's binary file).
std::optional<QString> decodeNamesText(const QByteArray &bytes);

// Reads a whole import file of at most `maxBytes`. On failure returns nothing and sets `error` to a
// sentence naming the file and the reason.
std::optional<QByteArray> readNamesImportBytes(const QString &path, qint64 maxBytes, QString *error);

} // namespace tolvane
