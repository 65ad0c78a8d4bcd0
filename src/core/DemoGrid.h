#pragma once
#include "JsonWriter.h"
#include "grid/GridFile.h"

#include <QString>

namespace tolvane {

// The demonstration grid "Demo Grid.json": a grid file that lets a new installation show a
// working grid before the course has been surveyed. `path` is recorded as its gridFileName.
GridFile demoGrid(const QString &path);
OrderedJson demoGridFile(const QString &path);

// Writes the demonstration grid to `path`, replacing any file there.
bool writeDemoGrid(const QString &path, QString *error = nullptr);

} // namespace tolvane
