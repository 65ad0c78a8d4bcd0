#pragma once
// For the start-up benchmark: notes when the program's first window has been painted (whichever
// window that is: the main window, or a dialog that opens before it), prints the marker line on
// standard output, and can then end the event loop. The benchmark times exec to that line.
#include <QObject>

class FirstPaintMarker : public QObject {
public:
    static constexpr const char *kMarker = "first window painted";

    // Watches every widget of the application; with `quit`, ends the event loop after the marker.
    explicit FirstPaintMarker(bool quit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void mark();

    bool m_quit;
    bool m_seen = false;
};
