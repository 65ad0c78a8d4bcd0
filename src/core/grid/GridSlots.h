#pragma once
// The four grid slots: their button texts and the file names typed into the load and save dialogs.
#include <QString>

namespace tolvane {

// A slot button's text: the slot number, a colon, two blanks and the description ("2:  Course B").
QString slotText(int slot, const QString &description);

// The path a typed grid file name stands for: a name without a folder part is joined to
// `gridsDirectory`; then a name without an extension gets ".json". "Course B" becomes
// <gridsDirectory>/Course B.json; "C/Course B" becomes C/Course B.json; "Course B.txt" stays.
// An empty text names no file and gives an empty path.
QString resolveGridFileName(const QString &text, const QString &gridsDirectory);

} // namespace tolvane
