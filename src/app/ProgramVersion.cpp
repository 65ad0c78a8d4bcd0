/*
 * Returns the version text the build defines as TOLVANE_PROGRAM_VERSION.
 */
#include "ProgramVersion.h"

namespace tolvane {

QString programVersion()
{
    return QStringLiteral(TOLVANE_PROGRAM_VERSION);
}

} // namespace tolvane
