#pragma once
// Forcing a file that another process writes (FFmpeg's PVR recording) out of the system's write
// cache onto the disk, so that a power cut loses at most the seconds since the last call instead of
// everything the cache still held (up to about 30 s on Linux).
#include <QString>

namespace tolvane {

// True when the file's written data is on the disk. Never throws; a file that is not there is false.
bool syncFileToDisk(const QString &path);

} // namespace tolvane
