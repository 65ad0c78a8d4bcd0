// The yardstick for start-up: a bare Qt main window, built the same way, shown, and ended once its
// first paint has been marked, as the program is.
#include "FirstPaintMarker.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    FirstPaintMarker firstPaint(true);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("bare")));
    window.showMaximized();
    return app.exec();
}
