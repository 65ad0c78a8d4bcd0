#pragma once
#include <QString>

namespace tolvane {

// The program's version text, "d.d.d": the title bar, About, the scoring link and the update check
// show this one, and the installer carries it in its name. It is set where the build sets the
// project's version.
QString programVersion();

} // namespace tolvane
