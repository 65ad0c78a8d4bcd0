#include "paths.h"

#include <QCoreApplication>
#include <QDir>

namespace tolvane {

QString get_paths()
{
    // TOLVANE_PROGRAM_DIR points a development or test run at another set of companion files.
    const QString overridden = qEnvironmentVariable("TOLVANE_PROGRAM_DIR");
    return QDir::toNativeSeparators(overridden.isEmpty() ? QCoreApplication::applicationDirPath() : overridden);
}

QString programFile(const QString &fileName)
{
    return get_paths() + QDir::separator() + fileName;
}

} // namespace tolvane
