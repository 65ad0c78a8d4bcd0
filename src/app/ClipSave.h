#pragma once
// Saving a jump clip under its name. The working clip is copied when it is whole; when it is empty
// or damaged (its disk was full while it was written) the clip's frames still in memory are
// encoded anew. Either way the clip goes to a temporary name in the target folder, is checked, and
// only then takes its name: a saved clip's name never holds an empty or partial file.
#include "ClipEncoder.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct ClipSource {
    QString workingClip;
    std::shared_ptr<const ClipFrames> frames; // the clip in memory, when it was kept
    QStringList encodingCommand;              // FFmpeg's command for these frames, without the output
};

enum class ClipSaved { Copied, FromMemory, Failed };

// The frames of a video file as its reader counts them; nothing when it cannot be read.
std::optional<int> clipFrameCount(const QString &path);

// Writes the clip to `target`. Blocks (copy or FFmpeg): not on the GUI thread.
ClipSaved storeClip(const ClipSource &source, const QString &target, QString *error);
