#pragma once
#include <QByteArray>
#include <QString>

namespace tolvane {

// Replaces the file at `path` with `bytes` through a temporary file in the same folder and a rename,
// so a crash or power cut leaves either the old file or the new one, never half of one.
// Returns false (and leaves the old file untouched) when any step fails; `error` then says why.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace tolvane
