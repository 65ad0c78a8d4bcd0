#pragma once
// The video area: the live picture, stills, replay frames and the border that tells the window's
// state. A label, so that stills and replay frames are shown with setPixmap and the banner keeps its
// place as a child; the live picture takes a cheaper path.
//
// A live picture arrives already scaled to its place in device pixels and in a 32-bit format the
// backing store copies without conversion. It is painted opaque, straight from the image: no
// pixmap, no background of the window beneath, no layout pass, and only the picture's own rectangle
// is repainted for each frame. The border and the bands beside the picture are painted when they
// are exposed, not for every frame.
#include <QLabel>
#include <QImage>

class VideoView : public QLabel {
    Q_OBJECT
public:
    explicit VideoView(QWidget *parent = nullptr);

    // Shows a live picture in place of whatever the area showed: a Format_RGB32 image whose device
    // pixel ratio gives its size on screen. Placed where the label would place a pixmap of that size.
    void showLive(QImage picture);
    bool showsLive() const { return !m_live.isNull(); }

    // What the area shows, live picture included (a still is taken from it). These hide the label's
    // own, which knows nothing of the live picture: use them through this class.
    QPixmap pixmap() const;
    // A still or a replay frame; it replaces the live picture until the next one arrives.
    void setPixmap(const QPixmap &picture);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QSize liveSize() const;      // the live picture's size on screen
    QRect liveArea() const;      // the part of the area the live picture covers
    QRect pictureSourceRect(const QRect &area) const;
    void paintSurround(const QRegion &region);

    QImage m_live;
    QRect m_liveArea; // where the last live picture was painted
};
