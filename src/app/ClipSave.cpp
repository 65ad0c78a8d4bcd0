#include "ClipSave.h"

#include "EvidenceFiles.h"
#include "workers/FFmpegPipe.h"

#include <QFile>
#include <QFileInfo>

#include "video/VideoReader.h"

#include <chrono>
#include <cmath>
#include <filesystem>

namespace {

constexpr auto kEncodeCloseLimit = std::chrono::seconds(20);

// The working clip holds the clip when it reads back with every frame (or with at least one, when
// nothing in memory tells how many there were).
bool wholeClip(const QString &path, const std::shared_ptr<const ClipFrames> &frames)
{
    if (QFileInfo(path).size() <= 0) return false;
    const std::optional<int> count = clipFrameCount(path);
    if (!count || *count <= 0) return false;
    return !frames || frames->empty() || *count == static_cast<int>(frames->size());
}

// Replaces `target` with `from` in one step, so the name never stands empty.
bool moveIntoPlace(const QString &from, const QString &target, QString *error)
{
    std::error_code failed;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), failed);
    if (failed) *error = QString::fromStdString(failed.message());
    return !failed;
}

bool encodeFrames(const ClipSource &source, const QString &partial, QString *error)
{
    if (source.encodingCommand.isEmpty()) {
        *error = QStringLiteral("the clip file is empty or damaged, and FFmpeg is not at hand to write it again");
        return false;
    }
    tolvane::FFmpegPipe ffmpeg;
    std::string why;
    if (!ffmpeg.start(QStringList(source.encodingCommand) << partial, &why)) {
        *error = QStringLiteral("FFmpeg could not be started: ") + QString::fromStdString(why);
        return false;
    }
    for (const cv::Mat &frame : *source.frames) {
        if (ffmpeg.write(frame.data, frame.total() * frame.elemSize(), &why) != tolvane::FFmpegPipe::WriteResult::Ok)
            break; // FFmpeg ended (a full disk): the check below tells
    }
    const std::optional<int> code = ffmpeg.closeAndWait(kEncodeCloseLimit, &why);
    if (!code) {
        ffmpeg.kill();
        ffmpeg.waitForExit(std::chrono::seconds(2));
    }
    if (!wholeClip(partial, source.frames)) {
        *error = QStringLiteral("the clip could not be written from memory either (is the disk full?)");
        return false;
    }
    return true;
}

} // namespace

std::optional<int> clipFrameCount(const QString &path)
{
    const std::unique_ptr<tolvane::VideoReader> reader = tolvane::makeVideoReader();
    try {
        if (!reader->openUrl(path.toStdString(), cv::CAP_FFMPEG, {})) return std::nullopt;
    } catch (const cv::Exception &) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(reader->get(cv::CAP_PROP_FRAME_COUNT)));
}

ClipSaved storeClip(const ClipSource &source, const QString &target, QString *error)
{
    if (wholeClip(source.workingClip, source.frames)) {
        // The copy goes through a temporary file of its own and is renamed when complete.
        if (!tolvane::copyIntoPlace(source.workingClip, target, error)) return ClipSaved::Failed;
        return ClipSaved::Copied;
    }
    if (!source.frames || source.frames->empty()) {
        *error = QStringLiteral("the clip file %1 is empty or damaged, and its frames are no longer in memory")
                     .arg(source.workingClip);
        return ClipSaved::Failed;
    }
    const QString partial = target + QStringLiteral(".part.mp4");
    QFile::remove(partial);
    if (!encodeFrames(source, partial, error) || !moveIntoPlace(partial, target, error)) {
        QFile::remove(partial);
        return ClipSaved::Failed;
    }
    return ClipSaved::FromMemory;
}
