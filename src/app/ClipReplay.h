#pragma once
// The clip open for frame selection: a video file read with OpenCV, or the frames of a clip just
// captured, held in memory until its file is closed. Either way it is a list of frames with a
// position, the index of the next frame to be read, as a video reader has.
#include "ClipEncoder.h"

#include <QString>

#include "video/VideoReader.h"

#include <memory>

class ClipReplay {
public:
    // Opens a file; a rate of 0 in the file gives `fallbackFps`. False when it cannot be read (the
    // replay is then open with no frames, as a missing or empty clip is).
    bool openFile(const QString &path, double fallbackFps);
    // Replays frames already in memory (none is copied).
    void openFrames(std::shared_ptr<const ClipFrames> frames, double fps);
    // Moves a replay from memory onto the clip's file at the same position, when the file holds
    // the same number of frames; otherwise stays in memory and returns false.
    bool switchToFile(const QString &path);
    void close();

    bool isOpen() const { return m_open; }
    bool inMemory() const { return m_frames != nullptr; }
    int frameCount() const { return m_count; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    double fps() const { return m_fps; }

    // Index of the next frame to be read.
    int position() const { return m_position; }
    // Positions on `index`; false when it is outside the clip.
    bool seek(int index);
    // The frame at the position (BGR), then moves on; false past the end or on a closed clip.
    bool read(cv::Mat &frame);

private:
    bool m_open = false;
    std::shared_ptr<const ClipFrames> m_frames;
    std::unique_ptr<tolvane::VideoReader> m_file; // none while in memory or closed
    bool m_fileAt = false; // the file reader stands on m_position (no seek needed)
    int m_count = 0, m_width = 0, m_height = 0;
    double m_fps = 0.0;
    int m_position = 0;
};
