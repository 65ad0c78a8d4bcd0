// Draws Tolvane's companion pictures: the program icon (ICO with several sizes, plus a 256-pixel
// PNG), the two scoring-link status pictures and the four arrow-button pictures.
//
// The pictures are kept in resources/companion/; run this tool again only when a picture changes.
// It is a stand-alone program, not part of the main build:
//
//   cmake -S resources/tools -B /tmp/build-tools
//   cmake --build /tmp/build-tools -j2
//   QT_QPA_PLATFORM=offscreen /tmp/build-tools/draw_companion_pictures resources/companion
//
// Add "--preview /tmp/companion-preview.png" to also get one sheet that shows every picture at its
// own size and magnified, on a light and a dark background, for checking by eye, and
// "--icon-theme resources/icons" to also draw the icon in the desktop icon theme's sizes
// (hicolor/NxN/apps/tolvane.png, installed by the Linux package).
//
// Every picture is drawn directly at its final size (the icon once per size, with detail that
// suits the size) rather than scaled down from a large one, so small sizes stay crisp.

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

QImage blankImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// --- Program icon --------------------------------------------------------------------------
// A ramp on the water, the flight arc from its lip to a red landing mark, and at larger sizes
// a dimension line under the jump. Designed on a 256-unit square; strokes are given in device
// pixels so that they stay visible at 16 px and do not grow heavy at 256 px.

QImage drawIcon(int size)
{
    QImage image = blankImage(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double unitsPerPixel = 256.0 / size;
    p.scale(1.0 / unitsPerPixel, 1.0 / unitsPerPixel);
    auto px = [unitsPerPixel](double pixels) { return pixels * unitsPerPixel; };

    // Tile: full bleed at 16 px, where every pixel counts; above that a margin of whole pixels so
    // the tile's straight edges fall on pixel boundaries.
    const double inset = px(size <= 16 ? 0 : std::max(1, size / 32));
    const double radius = 44;
    const QRectF tile(inset, inset, 256.0 - 2 * inset, 256.0 - 2 * inset);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, radius, radius);
    p.setClipPath(tilePath);

    const double horizon = 150;
    QLinearGradient sky(0, tile.top(), 0, horizon);
    sky.setColorAt(0, QColor(0x1c, 0x5c, 0xab));
    sky.setColorAt(1, QColor(0x4f, 0x9d, 0xe0));
    p.fillRect(QRectF(0, 0, 256, horizon), sky);
    QLinearGradient water(0, horizon, 0, tile.bottom());
    water.setColorAt(0, QColor(0x0a, 0x55, 0x9a));
    water.setColorAt(1, QColor(0x05, 0x27, 0x50));
    p.fillRect(QRectF(0, horizon, 256, 256 - horizon), water);

    // Ripples only where there are enough pixels to show them as lines.
    if (size >= 48) {
        p.setPen(QPen(QColor(120, 190, 240, 110), px(1.2), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        for (double y : {178.0, 202.0}) {
            QPainterPath ripple;
            ripple.moveTo(14, y);
            for (double x = 14; x <= 242; x += 4)
                ripple.lineTo(x, y + 3.0 * std::sin((x + y) / 14.0));
            p.drawPath(ripple);
        }
    }

    // Ramp: a wedge rising toward its lip on the right, sitting slightly in the water.
    const QPointF lip(116, 104);
    const QPolygonF ramp({QPointF(20, 162), QPointF(118, 162), QPointF(118, 104), QPointF(114, 104)});
    QLinearGradient rampShade(20, 0, 118, 0);
    rampShade.setColorAt(0, QColor(0xff, 0xff, 0xff));
    rampShade.setColorAt(1, QColor(0xdc, 0xe6, 0xf0));
    p.setBrush(rampShade);
    if (size >= 32)
        p.setPen(QPen(QColor(0x0b, 0x2a, 0x4a), px(size >= 64 ? 1.5 : 1.0), Qt::SolidLine,
                      Qt::SquareCap, Qt::MiterJoin));
    else
        p.setPen(Qt::NoPen);
    p.drawPolygon(ramp);
    // The waterline across the ramp's foot.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0a, 0x55, 0x9a, 170));
    p.drawRect(QRectF(0, 155, 130, 8));

    // Flight arc from the lip to the landing point.
    const QPointF landing(210, 170);
    QPainterPath arc;
    arc.moveTo(lip);
    arc.quadTo(QPointF(158, 14), landing);  // a parabola, as a real flight is
    QPen arcPen(QColor(0xff, 0xd3, 0x3d), px(std::max(1.5, size * 0.035)), Qt::SolidLine,
                Qt::RoundCap, Qt::RoundJoin);
    if (size >= 48)
        arcPen.setDashPattern({2.2, 1.6});
    p.setPen(arcPen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);

    // Dimension line from the lip to the landing point: the measured distance. Its lines are
    // placed on whole pixels so that they stay sharp.
    if (size >= 32) {
        const double width = size >= 128 ? 2.0 : 1.0;
        auto snap = [&](double units) {
            const double pixel = std::floor(units / unitsPerPixel);
            return (width == 1.0 ? pixel + 0.5 : pixel) * unitsPerPixel;
        };
        const double y = snap(226), x0 = snap(lip.x()), x1 = snap(landing.x());
        const double tick = px(size >= 64 ? std::round(size / 18.0) : 2.0);
        p.setPen(QPen(QColor(255, 255, 255, 230), px(width), Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x0, y), QPointF(x1, y));
        p.drawLine(QPointF(x0, y - tick), QPointF(x0, y + tick));
        p.drawLine(QPointF(x1, y - tick), QPointF(x1, y + tick));
        if (size >= 128) {
            p.setPen(QPen(QColor(255, 255, 255, 170), px(1.0), Qt::SolidLine, Qt::FlatCap));
            for (double x = x0 + 11; x < x1 - 4; x += 11) {
                const double tx = (std::floor(x / unitsPerPixel) + 0.5) * unitsPerPixel;
                p.drawLine(QPointF(tx, y - px(5)), QPointF(tx, y));
            }
        }
    }

    // Landing mark: a red dot, ringed in white where the ring can be seen.
    const double dotRadius = px(std::max(1.8, size * 0.045));
    if (size >= 48) {
        p.setPen(QPen(Qt::white, px(size >= 64 ? 2.0 : 1.0)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(landing, dotRadius + px(size >= 64 ? 3.5 : 1.5),
                      dotRadius + px(size >= 64 ? 3.5 : 1.5));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe5, 0x39, 0x35));
    p.drawEllipse(landing, dotRadius, dotRadius);

    // A thin edge keeps the tile apart from light and dark backgrounds alike.
    p.setClipping(false);
    if (size >= 24) {
        p.setPen(QPen(QColor(0x06, 0x2e, 0x5e, 200), px(1.0)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(px(0.5), px(0.5), -px(0.5), -px(0.5)), radius, radius);
    }
    return image;
}

// --- Scoring-link status ---------------------------------------------------------------------

QPainterPath cloudPath()
{
    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);
    cloud.addRoundedRect(QRectF(6, 27, 51, 23), 11.5, 11.5);
    cloud.addEllipse(QPointF(20, 29), 11, 11);
    cloud.addEllipse(QPointF(34, 23), 14, 14);
    cloud.addEllipse(QPointF(47, 31), 9, 9);
    return cloud.simplified();
}

void fillCloud(QPainter& p, const QPainterPath& cloud, QColor top, QColor bottom, QColor edge)
{
    QLinearGradient shade(0, 9, 0, 50);
    shade.setColorAt(0, top);
    shade.setColorAt(1, bottom);
    p.setBrush(shade);
    p.setPen(QPen(edge, 1.5));
    p.drawPath(cloud);
}

// Connected: a green cloud with a white tick. Disconnected: a grey cloud with a crack through it
// and a red badge carrying a white cross.
QImage drawLinkStatus(bool connected)
{
    QImage image = blankImage(63, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath cloud = cloudPath();

    if (connected) {
        fillCloud(p, cloud, QColor(0x5e, 0xd6, 0x85), QColor(0x1e, 0x9a, 0x4b),
                  QColor(0x12, 0x6e, 0x35));
        p.setPen(QPen(Qt::white, 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(21, 35), QPointF(28, 42), QPointF(42, 27)}));
        return image;
    }

    // The break: a zigzag crack cut clean through a grey cloud.
    fillCloud(p, cloud, QColor(0xd2, 0xd5, 0xd9), QColor(0x92, 0x98, 0x9f),
              QColor(0x62, 0x68, 0x6f));
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::black, 3.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(35, 4), QPointF(29, 21), QPointF(37, 29), QPointF(30, 39),
                              QPointF(34, 56)}));
    p.restore();

    const QPointF centre(50, 51);
    p.setPen(QPen(Qt::white, 2.0));
    p.setBrush(QColor(0xe5, 0x39, 0x35));
    p.drawEllipse(centre, 10.5, 10.5);
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(-4, -4), centre + QPointF(4, 4));
    p.drawLine(centre + QPointF(-4, 4), centre + QPointF(4, -4));
    return image;
}

// --- Arrow buttons -----------------------------------------------------------------------------
// One right-pointing arrow, turned for the other three so that all four match exactly.

QImage drawArrow(int degreesClockwise)
{
    constexpr int side = 32;
    QImage image = blankImage(side, side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(side / 2.0, side / 2.0);
    p.rotate(degreesClockwise);
    p.translate(-side / 2.0, -side / 2.0);

    QPainterPath arrow;
    arrow.moveTo(5, 12.5);
    arrow.lineTo(16, 12.5);
    arrow.lineTo(16, 6);
    arrow.lineTo(27, 16);
    arrow.lineTo(16, 26);
    arrow.lineTo(16, 19.5);
    arrow.lineTo(5, 19.5);
    arrow.closeSubpath();

    const QColor ink(0x2b, 0x2f, 0x36);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    p.drawPath(arrow);
    return image;
}

// --- Writing ---------------------------------------------------------------------------------

bool writePng(const QImage& image, const QString& path)
{
    QImageWriter writer(path, "png");
    if (writer.write(image))
        return true;
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                 qPrintable(writer.errorString()));
    return false;
}

// Qt's ICO writer stores one image per file, so each size is encoded by it on its own and the
// entries are joined into one icon directory: a 6-byte header, one 16-byte entry per image, then
// the images' data. The writer leaves the padding of the transparency mask uninitialised, which
// makes the output change from run to run; the mask is therefore rebuilt from the alpha channel.
bool rebuildTransparencyMask(QByteArray& dib, const QImage& image)
{
    const int width = image.width(), height = image.height();
    const int rowBytes = (width + 31) / 32 * 4;
    const qsizetype maskStart = 40 + qsizetype(width) * height * 4;
    if (dib.size() != maskStart + qsizetype(rowBytes) * height
        || qFromLittleEndian<quint32>(dib.constData()) != 40
        || qFromLittleEndian<quint16>(dib.constData() + 14) != 32)
        return false;
    char* mask = dib.data() + maskStart;
    std::fill(mask, mask + qsizetype(rowBytes) * height, '\0');
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        char* row = mask + qsizetype(height - 1 - y) * rowBytes;  // rows run bottom-up
        for (int x = 0; x < width; ++x)
            if (qAlpha(argb.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
    }
    return true;
}

bool writeMultiSizeIco(const std::vector<QImage>& images, const QString& path)
{
    struct Entry {
        QByteArray header;  // the 16-byte directory entry, offset field rewritten below
        QByteArray data;
    };
    std::vector<Entry> entries;
    for (const QImage& image : images) {
        QByteArray single;
        QBuffer buffer(&single);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "ico");
        if (!writer.write(image)) {
            std::fprintf(stderr, "cannot encode %dpx icon: %s\n", image.width(),
                         qPrintable(writer.errorString()));
            return false;
        }
        if (single.size() < 22 || qFromLittleEndian<quint16>(single.constData() + 4) != 1) {
            std::fprintf(stderr, "unexpected ICO layout for %dpx\n", image.width());
            return false;
        }
        const QByteArray header = single.mid(6, 16);
        const quint32 bytes = qFromLittleEndian<quint32>(header.constData() + 8);
        const quint32 offset = qFromLittleEndian<quint32>(header.constData() + 12);
        if (qint64(offset) + bytes > single.size()) {
            std::fprintf(stderr, "truncated ICO data for %dpx\n", image.width());
            return false;
        }
        Entry entry{header, single.mid(int(offset), int(bytes))};
        if (!rebuildTransparencyMask(entry.data, image)) {
            std::fprintf(stderr, "unexpected bitmap layout for %dpx\n", image.width());
            return false;
        }
        entries.push_back(entry);
    }

    QByteArray out(6, '\0');
    qToLittleEndian<quint16>(1, out.data() + 2);  // type: icon
    qToLittleEndian<quint16>(quint16(entries.size()), out.data() + 4);
    quint32 offset = quint32(6 + 16 * entries.size());
    for (Entry& entry : entries) {
        qToLittleEndian<quint32>(offset, entry.header.data() + 12);
        out += entry.header;
        offset += quint32(entry.data.size());
    }
    for (const Entry& entry : entries)
        out += entry.data;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

// One sheet for checking by eye: each picture magnified with hard pixel edges and, when it is
// small, beside that at its own size on a light and on a dark tile.
QImage previewSheet(const std::vector<QImage>& pictures)
{
    constexpr int zoomed = 192, gap = 8, columns = 5;
    constexpr int cellWidth = zoomed + 3 * gap + 64 + 2 * gap, cellHeight = zoomed + 2 * gap;
    const int rows = int((pictures.size() + columns - 1) / columns);
    QImage sheet(columns * cellWidth, rows * cellHeight, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&sheet);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const QImage& picture = pictures[i];
        const int x = int(i % columns) * cellWidth + gap;
        const int y = int(i / columns) * cellHeight + gap;
        const int zoom = std::max(1, zoomed / std::max(picture.width(), picture.height()));
        const QImage big = picture.width() > zoomed
                               ? picture.scaled(zoomed, zoomed, Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation)
                               : picture.scaled(picture.size() * zoom, Qt::IgnoreAspectRatio,
                                                Qt::FastTransformation);
        p.fillRect(x, y, zoomed, zoomed, QColor(0xf0, 0xf0, 0xf0));
        p.drawImage(x, y, big);
        if (picture.width() > 64)
            continue;
        for (int tile = 0; tile < 2; ++tile) {
            const int tx = x + zoomed + gap, ty = y + tile * (64 + 3 * gap);
            p.fillRect(tx, ty, 64 + 2 * gap, 64 + 2 * gap,
                       tile == 0 ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x30, 0x30, 0x30));
            p.drawImage(tx + gap, ty + gap, picture);
        }
    }
    return sheet;
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString preview, iconTheme;
    bool usage = args.size() < 2 || args.size() % 2 != 0;
    for (qsizetype i = 2; !usage && i + 1 < args.size(); i += 2) {
        if (args[i] == "--preview") preview = args[i + 1];
        else if (args[i] == "--icon-theme") iconTheme = args[i + 1];
        else usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--preview SHEET.png] [--icon-theme THEME_FOLDER]\n",
                     qPrintable(args.value(0)));
        return 2;
    }
    const QString folder = args[1] + "/";

    std::vector<QImage> iconSizes;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 256})
        iconSizes.push_back(drawIcon(size));
    const QImage connected = drawLinkStatus(true);
    const QImage disconnected = drawLinkStatus(false);
    const QImage up = drawArrow(-90), right = drawArrow(0), down = drawArrow(90),
                 left = drawArrow(180);

    bool ok = writeMultiSizeIco(iconSizes, folder + "TolvaneIconSmall.ico");
    ok = writePng(iconSizes.back(), folder + "TolvaneIconSmall.png") && ok;
    ok = writePng(connected, folder + "WSCConnected64.png") && ok;
    ok = writePng(disconnected, folder + "WSCDisConnected64.png") && ok;
    ok = writePng(up, folder + "ArrowUp.png") && ok;
    ok = writePng(right, folder + "ArrowRight.png") && ok;
    ok = writePng(down, folder + "ArrowDown.png") && ok;
    ok = writePng(left, folder + "ArrowLeft.png") && ok;

    if (!preview.isEmpty()) {
        std::vector<QImage> all = iconSizes;
        for (const QImage& picture : {connected, disconnected, up, right, down, left})
            all.push_back(picture);
        ok = writePng(previewSheet(all), preview) && ok;
    }
    // The sizes a desktop's icon theme looks for first.
    if (!iconTheme.isEmpty())
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(iconTheme).arg(size);
            ok = QDir().mkpath(dir) && writePng(drawIcon(size), dir + "/tolvane.png") && ok;
        }
    return ok ? 0 : 1;
}
