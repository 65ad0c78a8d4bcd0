#pragma once
#include <QString>

namespace tolvane {

// The program folder: where the executable and its companion files (ffmpeg, icons, pictures,
// manual, licence, release notes) live. Needs a QCoreApplication.
QString get_paths();

// A companion file's full path in the program folder, native separators.
QString programFile(const QString &fileName);

} // namespace tolvane
