#include "GridSlots.h"

#include <QDir>

namespace tolvane {
namespace {

bool hasFolderPart(const QString &path)
{
    if (QDir::fromNativeSeparators(path).contains(QLatin1Char('/'))) return true;
#ifdef Q_OS_WIN
    if (path.size() >= 2 && path[1] == QLatin1Char(':')) return true; // a drive, as in C:Course B
#endif
    return false;
}

// An extension is a dot in the last part of the path that is not one of its leading dots, so
// ".grid" has none and "Course B." has one.
bool hasExtension(const QString &path)
{
    const QString normal = QDir::fromNativeSeparators(path);
    QStringView name = QStringView(normal).mid(normal.lastIndexOf(QLatin1Char('/')) + 1);
    while (name.startsWith(QLatin1Char('.'))) name = name.mid(1);
    return name.contains(QLatin1Char('.'));
}

} // namespace

QString slotText(int slot, const QString &description)
{
    return QString::number(slot) + QStringLiteral(":  ") + description;
}

QString resolveGridFileName(const QString &text, const QString &gridsDirectory)
{
    if (text.isEmpty()) return {};
    QString path = text;
    if (!hasFolderPart(path) && !gridsDirectory.isEmpty()) {
        const bool separated = gridsDirectory.endsWith(QLatin1Char('/')) || gridsDirectory.endsWith(QDir::separator());
        path = gridsDirectory + (separated ? QString() : QString(QDir::separator())) + text;
    }
    if (!hasExtension(path)) path += QStringLiteral(".json");
    return path;
}

} // namespace tolvane
