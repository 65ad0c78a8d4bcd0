#pragma once
// The texts of the questions and messages around skier names and jump numbers. The window shows them
// in message boxes; texts that carry a name or a file's first field must be shown as plain text.
#include <QString>
#include <QStringList>

namespace tolvane {

struct MessageText {
    QString title;
    QString text;
};

// Names > Import Names: the information shown first, then the file chooser's title and filters.
MessageText importNamesInfo();
QString importNamesDialogTitle();
QString importNamesFilters();

// An import that gives no names: the reason, and that nothing was imported.
MessageText namesNotImported(const QString &reason);

// The question on the first row of a text import; the buttons in the order they are added, "Cancel" on
// the reject side. Their positions are the values of FileTypeAnswer.
MessageText fileTypeQuestion(const QString &firstField);
QStringList fileTypeButtons();

// Names > Clear Skier List (Ok and Cancel).
MessageText clearNamesQuestion();

// After a record with the jump number above 3 (Yes and No).
MessageText jumpExceeds3Question(int jump);

// Pass / Fall when the next jump number would be above 4 (Yes and No; rich text). The next number shown
// is the one the jump box can take, so at 99 it reads 99->99.
MessageText passExceeds4Question(int jump);

} // namespace tolvane
