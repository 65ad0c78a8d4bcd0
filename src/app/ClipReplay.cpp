/*
 * Gives one position-based reader over two sources: m_frames when the clip is in memory, otherwise
 * m_file. m_fileAt saves a seek when the reader already stands on m_position. switchToFile hands a
 * memory replay over to its file without moving the position.
 */
#include "ClipReplay.h"

#include <cmath>

bool ClipReplay::openFile(const QString &path, double fallbackFps)
{
    close();
    // Open even when the file fails, so the replay reads as an empty clip.
    m_open = true;
    m_fps = fallbackFps;
    std::unique_ptr<tolvane::VideoReader> file = tolvane::makeVideoReader();
    if (!file->openUrl(path.toStdString(), cv::CAP_FFMPEG, {})) return false;
    m_file = std::move(file);
    // A negative reported count gives 0; a count of 119.6 rounds to 120.
    m_count = std::max(0, static_cast<int>(std::lround(m_file->get(cv::CAP_PROP_FRAME_COUNT))));
    m_width = static_cast<int>(m_file->get(cv::CAP_PROP_FRAME_WIDTH));
    m_height = static_cast<int>(m_file->get(cv::CAP_PROP_FRAME_HEIGHT));
    const double rate = m_file->get(cv::CAP_PROP_FPS);
    if (rate > 0 && std::isfinite(rate)) m_fps = rate;
    m_fileAt = true;
    return true;
}

void ClipReplay::openFrames(std::shared_ptr<const ClipFrames> frames, double fps)
{
    close();
    m_open = true;
    // A null list becomes an empty one, so m_frames is never null while replaying from memory.
    m_frames = frames ? std::move(frames) : std::make_shared<const ClipFrames>();
    m_count = static_cast<int>(m_frames->size());
    if (m_count > 0) {
        m_width = m_frames->front().cols;
        m_height = m_frames->front().rows;
    }
    m_fps = fps;
}

bool ClipReplay::switchToFile(const QString &path)
{
    if (!m_frames) return false;
    std::unique_ptr<tolvane::VideoReader> file = tolvane::makeVideoReader();
    if (!file->openUrl(path.toStdString(), cv::CAP_FFMPEG, {})) return false;
    if (std::lround(file->get(cv::CAP_PROP_FRAME_COUNT)) != m_count) return false;
    m_file = std::move(file);
    // A new reader stands on frame 0, so only a position of 0 needs no seek.
    m_fileAt = m_position == 0;
    m_frames.reset();
    return true;
}

void ClipReplay::close()
{
    m_file.reset();
    m_frames.reset();
    m_open = false;
    m_fileAt = false;
    m_count = m_width = m_height = 0;
    m_fps = 0.0;
    m_position = 0;
}

bool ClipReplay::seek(int index)
{
    if (!m_open || index < 0 || index >= m_count) return false;
    // Seeking to the current position keeps m_fileAt, so reading the next frame costs no seek.
    if (index != m_position) m_fileAt = false;
    m_position = index;
    return true;
}

bool ClipReplay::read(cv::Mat &frame)
{
    if (!m_open || m_position >= m_count) return false;
    if (m_frames) {
        frame = (*m_frames)[static_cast<std::size_t>(m_position)];
    } else {
        // Stepping forward reads on; any other move seeks, which the reader does to the exact frame.
        if (!m_file) return false;
        if (!m_fileAt && !m_file->set(cv::CAP_PROP_POS_FRAMES, m_position)) return false;
        if (!m_file->read(frame)) {
            // After a failed read the reader's place is unknown, so the next read seeks first.
            m_fileAt = false;
            return false;
        }
    }
    ++m_position;
    m_fileAt = true;
    return true;
}
