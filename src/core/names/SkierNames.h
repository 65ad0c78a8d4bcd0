#pragma once
// The master list of skier names, `skierNames`: the empty name first, then every name once, in plain
// character-code order (upper case before lower case, accented and other non-ASCII letters after z).
// Names are compared exactly, letter case included. The operations here change a copy of the list and
// say what the main window must do with its name box, its jump and round boxes and the names file.
#include <QString>
#include <QStringList>

namespace tolvane {

// The jump and round boxes hold whole numbers in this range.
inline constexpr int kMinBoxNumber = 1;
inline constexpr int kMaxBoxNumber = 99;
int clampToBoxRange(int number);

// Character-code order over whole code points (QString's own < compares UTF-16 units, which would put
// characters beyond U+FFFF before U+E000-U+FFFF).
bool skierNameLess(const QString &a, const QString &b);

// The form in which a name enters the list: control characters (tabs, line breaks from a quoted import
// field) become blanks and surrounding white space is removed, so that every name survives a round trip
// through the line-per-name names file unchanged. Inner blanks are kept ("Ann Smith   W3").
QString normalizedSkierName(const QString &name);

// The empty name first, then the other names in order, each once.
QStringList sortedSkierNames(const QStringList &names);

enum class NameSource { EnterSkierName, LoadSkierNames, StartList, PassData };

// What the window does after an update, in this order: fill the name box with `skierNames` and put it on
// `currentIndex`; then either take the round and jump numbers of the pass data and lock the name, jump and
// round boxes (white on black) and go live at once, or, with `proposePassNumber`, set the jump number to
// getPassNumber for the name now shown; then rewrite the names file from `skierNames`.
struct SkierNamesUpdate {
    QStringList skierNames;
    int currentIndex = 0;          // 0 is the empty name
    bool added = false;            // the name was not in the list before
    bool lockFromPassData = false;
    int roundNumber = 0;           // set with lockFromPassData, within the boxes' range
    int passNumber = 0;            // set with lockFromPassData, within the boxes' range
    bool proposePassNumber = false;
    bool focusMainButton = false;  // after a typed name, the main button takes the keyboard focus

    QString currentName() const { return skierNames.value(currentIndex); }
};

// `roundNumber` and `passNumber` count only for the source PassData while WaterSkiConnect is connected.
// A start list leaves the box on the empty name; every other source selects the name.
SkierNamesUpdate updateSkierNames(const QStringList &skierNames, const QString &name, bool appendFlag,
                                  NameSource source, bool wscConnected, int roundNumber = 0, int passNumber = 0);

// Enter or Return in the name box: the typed text is added and selected.
SkierNamesUpdate enterSkierName(const QStringList &skierNames, const QString &typedText, bool wscConnected);

// Imported names merged in one step: the same end state as updating name by name in file order (the last
// imported name is selected), with one sort and one rewrite of the names file instead of one per name.
SkierNamesUpdate importSkierNames(const QStringList &skierNames, const QStringList &names, bool wscConnected);

// A start list merged in one step: every athlete not yet in the list is added, with one sort and one
// rewrite of the names file for the whole list. A start list only adds names: the box stays on the entry
// it showed (`shownEntry`, the empty name when it is gone), and the jump and round numbers stay.
SkierNamesUpdate addStartListNames(const QStringList &skierNames, const QStringList &names, const QString &shownEntry);

// The list after Names > Clear Skier List is confirmed: the empty name alone. The name box is emptied and
// the names file truncated to nothing (clearNamesFile).
QStringList clearedSkierNames();

} // namespace tolvane
