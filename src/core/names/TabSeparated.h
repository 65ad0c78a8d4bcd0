#pragma once
// Rows of tab-separated text with the usual CSV quoting, as spreadsheets export them.
#include <QList>
#include <QString>
#include <QStringList>

namespace tolvane {

struct TabSeparatedRows {
    QList<QStringList> rows; // one list of fields per row; an empty line gives an empty row
    QString error;           // non-empty when the text cannot be read as rows (no rows are given then)
};

// Rows end at CR LF, LF or CR. Fields are split at tabs; a field that starts with a double quote runs to
// the closing quote and may hold tabs and line breaks, with "" standing for one quote. A quote inside an
// unquoted field is an ordinary character. A quoted field still open at the end of the text is an error.
TabSeparatedRows parseTabSeparated(const QString &text);

} // namespace tolvane
