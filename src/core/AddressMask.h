#pragma once
#include <QString>

namespace tolvane {

// A camera address as it may be shown or printed: a password in it ("rtsp://user:secret@host/...")
// becomes "***"; everything else stays as written.
QString maskedAddress(const QString &address);

} // namespace tolvane
