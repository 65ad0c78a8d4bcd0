#include "paths.h"

#include <QCoreApplication>
#include <QDir>

namespace tolvane {

QString get_paths()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString programFile(const QString &fileName)
{
    return get_paths() + QDir::separator() + fileName;
}

} // namespace tolvane
