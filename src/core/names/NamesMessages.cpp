/*
 * Builds the fixed titles and texts of the names and jump-number dialogs as plain values, so the
 * window only has to show them. A few of them insert a reason, a first field or a jump number.
 */
#include "NamesMessages.h"

#include "SkierNames.h"

namespace tolvane {

MessageText importNamesInfo()
{
    return {QStringLiteral("Skier Name Files"), QStringLiteral("Names will be merged into the Master Names List.")};
}

QString importNamesDialogTitle()
{
    return QStringLiteral("Import Skier Names");
}

QString importNamesFilters()
{
    return QStringLiteral("XML, TXT, CSV (*.xml *.txt *.csv);;Any (*.*)");
}

MessageText namesNotImported(const QString &reason)
{
    // The reason is a full sentence from the import code, such as the "holds no skier names."
    // text; two line breaks set it apart from the closing line.
    return {QStringLiteral("Names Not Imported"), reason + QStringLiteral("\n\nNo names were imported.")};
}

MessageText fileTypeQuestion(const QString &firstField)
{
    return {QStringLiteral("File Type"),
            QStringLiteral("First row: ") + firstField + QStringLiteral("\n\nIs this a Skier Name, Column Heading, or XML?")};
}

QStringList fileTypeButtons()
{
    // Reordering these changes which answer each button gives, since their positions are the
    // values of FileTypeAnswer.
    return {QStringLiteral("Skier Name"), QStringLiteral("Column Heading"), QStringLiteral("XML"), QStringLiteral("Cancel")};
}

MessageText clearNamesQuestion()
{
    return {QStringLiteral("Clear Names"), QStringLiteral("Clear the Master Skier Names List?")};
}

MessageText jumpExceeds3Question(int jump)
{
    return {QStringLiteral("Select New Skier?"), QStringLiteral("Jump > 3. Continue as Jump %1?").arg(jump)};
}

MessageText passExceeds4Question(int jump)
{
    // The next number goes through clampToBoxRange, so at the box's top both numbers after the
    // arrows are the same.
    return {QStringLiteral("Check Name, Jump, Round"),
            QStringLiteral("<li>Continue as Jump %1? Yes\u2192Jump %1\u2192%2.  No\u2192fix first.</li>")
                .arg(jump)
                .arg(clampToBoxRange(jump + 1))};
}

} // namespace tolvane
