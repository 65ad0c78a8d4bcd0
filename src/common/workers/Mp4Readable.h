#pragma once
// How much of a PVR recording a player can read. The recordings are fragmented MP4 files: a header
// without samples, then fragments (a "moof" box telling its samples, then an "mdat" box holding
// them). A fragment whose media data is cut off, as when an encoder is killed, plays nothing.
#include <QString>

namespace tolvane {

// The video frames in the file's whole fragments; 0 for a file without one, -1 when it cannot be read.
long long readableMp4Frames(const QString &path);

} // namespace tolvane
