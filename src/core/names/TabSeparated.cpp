/*
 * Splits text into rows and fields in one pass of a five-state machine. RowStart and FieldStart
 * decide whether a field is quoted, Plain collects unquoted characters, and Quoted collects
 * everything up to a quote. QuoteInQuoted then decides whether that quote was doubled or closed
 * the field. The endField and endRow lambdas flush fields and rows, and the final switch flushes
 * whatever is still open when the text ends.
 */
#include "TabSeparated.h"

namespace tolvane {

TabSeparatedRows parseTabSeparated(const QString &text)
{
    enum class State { RowStart, FieldStart, Plain, Quoted, QuoteInQuoted };
    TabSeparatedRows result;
    QStringList row;
    QString field;
    State state = State::RowStart;
    int quoteLine = 0;
    int line = 1;

    auto endField = [&] { row.append(field); field.clear(); };
    auto endRow = [&] { result.rows.append(row); row.clear(); };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool lineEnd = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        const bool crlf = c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
        // A lone CR or LF counts one line here. For CR LF the count is left to the LF, read now
        // outside quotes (where it is skipped) or on the next pass inside quotes, so each break
        // counts once.
        if (lineEnd && !crlf) ++line;
        if (crlf && state != State::Quoted) {
            ++i; // CR LF ends one row; inside quotes both characters stay in the field
            ++line;
        }

        switch (state) {
        case State::RowStart:
        case State::FieldStart:
            if (lineEnd) {
                if (state == State::FieldStart) endField();
                endRow();
                state = State::RowStart;
            } else if (c == QLatin1Char('\t')) {
                endField();
                state = State::FieldStart;
            } else if (c == QLatin1Char('"')) {
                quoteLine = line;
                state = State::Quoted;
            } else {
                field.append(c);
                state = State::Plain;
            }
            break;
        case State::Plain:
        case State::QuoteInQuoted:
            // A quote right after a quote inside a quoted field is a literal quote: "a""b" gives
            // a"b.
            if (state == State::QuoteInQuoted && c == QLatin1Char('"')) {
                field.append(c);
                state = State::Quoted;
            } else if (lineEnd) {
                endField();
                endRow();
                state = State::RowStart;
            } else if (c == QLatin1Char('\t')) {
                endField();
                state = State::FieldStart;
            } else {
                field.append(c); // text after a closing quote joins the field
                state = State::Plain;
            }
            break;
        case State::Quoted:
            if (c == QLatin1Char('"')) state = State::QuoteInQuoted;
            else field.append(c); // tabs and line breaks are part of a quoted field
            break;
        }
    }

    switch (state) {
    // Text ending in a line break stops in RowStart, so no empty trailing row is added.
    case State::RowStart:
        break;
    case State::Quoted:
        result.rows.clear();
        result.error = QStringLiteral("the quoted field that starts on line %1 is never closed.").arg(quoteLine);
        break;
    // FieldStart here means the text ended on a tab, which still adds a final empty field.
    default:
        endField();
        endRow();
        break;
    }
    return result;
}

} // namespace tolvane
