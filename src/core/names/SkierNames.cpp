/*
 * Keeps the skier name list as a value passed in and handed back. Each operation normalizes the
 * incoming names and merges them into a copy of the caller's list. It then re-sorts that copy with
 * the empty name first and duplicates removed, and returns a SkierNamesUpdate saying which entry
 * to show. updateSkierNames holds the shared merge-and-select step; enterSkierName and
 * importSkierNames wrap it and then adjust its flags. addStartListNames merges on its own, so it
 * neither moves the selection nor proposes a jump number.
 */
#include "SkierNames.h"

#include <QSet>

#include <algorithm>

namespace tolvane {
namespace {

// Moves surrogates above U+E000-U+FFFF, so that comparing UTF-16 units gives code-point order.
char16_t codePointRank(char16_t unit)
{
    // Units U+E000-U+FFFF drop by 0x800 into 0xD800-0xF7FF and surrogates rise by 0x2000 into
    // 0xF800-0xFFFF: 0xE000 ranks 0xD800 while the high surrogate 0xD800 ranks 0xF800, so a
    // character beyond U+FFFF now sorts after U+E000.
    if (unit >= 0xE000) return char16_t(unit - 0x800);
    if (unit >= 0xD800) return char16_t(unit + 0x2000);
    return unit;
}

} // namespace

int clampToBoxRange(int number)
{
    return std::clamp(number, kMinBoxNumber, kMaxBoxNumber);
}

bool skierNameLess(const QString &a, const QString &b)
{
    const auto n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x != y) return codePointRank(x) < codePointRank(y);
    }
    // A name that is a prefix of another sorts first, so the empty name sorts before every other
    // name.
    return a.size() < b.size();
}

QString normalizedSkierName(const QString &name)
{
    QString result = name;
    for (QChar &c : result)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return result.trimmed();
}

QStringList sortedSkierNames(const QStringList &names)
{
    QStringList sorted = names;
    // The empty name is added before sorting so that it lands first, and std::unique folds it with
    // any empty names already present; unique only drops neighbours, which sorting has made of
    // every pair of equal names.
    sorted.append(QString());
    std::sort(sorted.begin(), sorted.end(), skierNameLess);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

SkierNamesUpdate updateSkierNames(const QStringList &skierNames, const QString &name, bool appendFlag,
                                  NameSource source, bool wscConnected, int roundNumber, int passNumber)
{
    SkierNamesUpdate update;
    const QString entered = normalizedSkierName(name);
    QStringList names = skierNames;
    if (appendFlag && !names.contains(entered)) {
        names.append(entered);
        update.added = true;
    }
    if (wscConnected && source == NameSource::PassData) {
        update.lockFromPassData = true;
        update.roundNumber = clampToBoxRange(roundNumber);
        update.passNumber = clampToBoxRange(passNumber);
    } else {
        update.proposePassNumber = true;
    }
    update.skierNames = sortedSkierNames(names);
    // indexOf gives -1 for a name not in the list (appendFlag false and the name unknown), which
    // max turns into 0, the empty name; a start list keeps the default 0.
    if (source != NameSource::StartList) update.currentIndex = std::max<qsizetype>(0, update.skierNames.indexOf(entered));
    return update;
}

SkierNamesUpdate enterSkierName(const QStringList &skierNames, const QString &typedText, bool wscConnected)
{
    SkierNamesUpdate update =
        updateSkierNames(skierNames, typedText, true, NameSource::EnterSkierName, wscConnected);
    update.focusMainButton = true;
    return update;
}

SkierNamesUpdate importSkierNames(const QStringList &skierNames, const QStringList &names, bool wscConnected)
{
    QStringList merged = skierNames;
    // With no names to import, last stays empty and the empty name is selected.
    QString last;
    for (const QString &name : names) {
        last = normalizedSkierName(name);
        merged.append(last);
    }
    SkierNamesUpdate update = updateSkierNames(sortedSkierNames(merged), last, true, NameSource::LoadSkierNames,
                                               wscConnected);
    // The merged list already holds the last name, so updateSkierNames never reports it as added;
    // comparing sizes tells whether any imported name was new.
    update.added = update.skierNames.size() > sortedSkierNames(skierNames).size();
    return update;
}

SkierNamesUpdate addStartListNames(const QStringList &skierNames, const QStringList &names, const QString &shownEntry)
{
    SkierNamesUpdate update;
    // The set also catches a name repeated within the start list itself, so it is appended once.
    QSet<QString> known(skierNames.begin(), skierNames.end());
    QStringList merged = skierNames;
    for (const QString &name : names) {
        const QString entered = normalizedSkierName(name);
        if (known.contains(entered)) continue;
        known.insert(entered);
        merged.append(entered);
        update.added = true;
    }
    update.skierNames = sortedSkierNames(merged);
    update.currentIndex = std::max<qsizetype>(0, update.skierNames.indexOf(shownEntry));
    return update;
}

QStringList clearedSkierNames()
{
    return {QString()};
}

} // namespace tolvane

