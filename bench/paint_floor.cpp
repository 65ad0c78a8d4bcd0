// The floor of showing a live picture under this display server: a bare widget of the video area's
// size that, 60 times a second, scales a 1920x1080 camera frame into the screen's pixels (the
// program's own one-pass scaling) and paints it, nothing else. Prints its own processor use as a
// share of one core. Usage: paint_floor [seconds=10] [width=1461] [height=878] [fps=60]
#include "ScreenPicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <sys/resource.h>

namespace {

double processSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

class Picture : public QWidget {
public:
    Picture()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_frame = cv::Mat(1080, 1920, CV_8UC3);
        cv::randu(m_frame, 0, 255);
    }
    void next()
    {
        if (m_picture.size() != size()) m_picture = QImage(size(), QImage::Format_RGB32);
        m_frame.at<cv::Vec3b>(0, 0)[0]++; // a new frame each time
        m_screen.scale(m_frame, m_picture);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_picture);
    }

private:
    cv::Mat m_frame;
    QImage m_picture;
    tolvane::ScreenPicture m_screen;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const int width = argc > 2 ? atoi(argv[2]) : 1461, height = argc > 3 ? atoi(argv[3]) : 878;
    const int fps = argc > 4 ? atoi(argv[4]) : 60;
    Picture picture;
    picture.setFixedSize(width, height);
    picture.show();
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, &picture, &Picture::next);
    frames.start(1000 / fps);
    double start = 0;
    QElapsedTimer wall;
    QTimer::singleShot(2000, [&] { // after the window has settled
        start = processSeconds();
        wall.start();
        QTimer::singleShot(seconds * 1000, [&] {
            const double used = processSeconds() - start, elapsed = wall.nsecsElapsed() / 1e9;
            std::printf("%.1f\n", 100.0 * used / elapsed);
            app.quit();
        });
    });
    return app.exec();
}
