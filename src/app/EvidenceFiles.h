#pragma once
// Writing a measured jump's evidence (frame, marked screen picture, clip) to disk. Every write goes
// through a temporary file in the target folder and a rename, so a failed write leaves the file that
// was there before; each step reports why it failed so the operator can be told.
#include <QString>
#include <QStringList>

class QPixmap;

namespace tolvane {

// The folder a save goes to; made (with its parents) when it is missing. `created` tells whether it was.
bool ensureSaveFolder(const QString &folder, bool *created, QString *error);

// Writes `picture` as "JPG" (with `quality`) or "PNG" to `path`. An empty picture is an error.
bool writePicture(const QString &path, const QPixmap &picture, const char *format, int quality, QString *error);

// Copies the file `from` to `path`, replacing what is there.
bool copyIntoPlace(const QString &from, const QString &path, QString *error);

// After an overwrite has put the new file at `path`: removes the listed file of the same name in another
// letter case (`listedPath`), unless it is the new file itself (a file system that ignores letter case,
// which `pathExistedBefore` tells: the new name already resolved to a file before the write). A failure
// to remove it is ignored: both files then stay.
void removeReplacedFile(const QString &listedPath, const QString &path, bool pathExistedBefore);

} // namespace tolvane
