// The floor of showing a live picture under this display server: a bare widget of the video area's
// size that, 60 times a second, scales a 1920x1080 camera frame into the screen's pixels (the
// program's own one-pass scaling) and paints it, nothing else. With "view" the same frames go to the
// program's video area instead (border style, its placement, its opaque painting), alone in a
// window: what the area costs beyond the bare widget. Prints its own processor use as a share of one
// core. Usage: paint_floor [seconds=10] [width=1461] [height=878] [fps=60] [bare|view]
#include "ScreenPicture.h"
#include "VideoView.h"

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

// The same frames shown by the program's video area.
class View : public VideoView {
public:
    View()
    {
        setAlignment(Qt::AlignCenter);
        setStyleSheet(QStringLiteral("border: 4px solid rgb(0, 255, 0);"));
        m_frame = cv::Mat(1080, 1920, CV_8UC3);
        cv::randu(m_frame, 0, 255);
    }
    void next()
    {
        // Two pictures in turn, as the display's reader reuses its own: the area has let go of the
        // one written now.
        QImage &picture = m_pictures[m_next++ % 2];
        const QSize fit = QSize(m_frame.cols, m_frame.rows).scaled(size(), Qt::KeepAspectRatio);
        if (picture.size() != fit) picture = QImage(fit, QImage::Format_RGB32);
        m_frame.at<cv::Vec3b>(0, 0)[0]++;
        m_screen.scale(m_frame, picture);
        showLive(picture);
    }

private:
    QImage m_pictures[2];
    unsigned m_next = 0;
    cv::Mat m_frame;
    tolvane::ScreenPicture m_screen;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const int width = argc > 2 ? atoi(argv[2]) : 1461, height = argc > 3 ? atoi(argv[3]) : 878;
    const int fps = argc > 4 ? atoi(argv[4]) : 60;
    const bool view = argc > 5 && QByteArray(argv[5]) == "view";
    Picture picture;
    View area;
    QWidget &shown = view ? static_cast<QWidget &>(area) : picture;
    shown.setFixedSize(width, height);
    shown.show();
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    if (view) QObject::connect(&frames, &QTimer::timeout, &area, &View::next);
    else QObject::connect(&frames, &QTimer::timeout, &picture, &Picture::next);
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
