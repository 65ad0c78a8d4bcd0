#include "Mp4Readable.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <optional>

namespace tolvane {
namespace {

constexpr qint64 kLargestMoof = 16 << 20; // far more than any fragment's table of samples

struct Box {
    qint64 size = 0;   // header included
    qint64 header = 8;
    QByteArray type;
};

std::uint64_t bigEndian(const char *p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

// The box starting at `at` of `data` (`size` bytes long in all); nothing when it does not fit.
std::optional<Box> boxAt(const char *data, qint64 at, qint64 size)
{
    if (size - at < 8) return std::nullopt;
    Box box;
    box.size = static_cast<qint64>(bigEndian(data + at, 4));
    box.type = QByteArray(data + at + 4, 4);
    if (box.size == 1) {
        if (size - at < 16) return std::nullopt;
        box.size = static_cast<qint64>(bigEndian(data + at + 8, 8));
        box.header = 16;
    } else if (box.size == 0) {
        box.size = size - at; // to the end
    }
    if (box.size < box.header) return std::nullopt;
    return box;
}

// The samples that the track runs of a movie fragment box announce.
long long samplesOf(const QByteArray &moof)
{
    long long samples = 0;
    const char *d = moof.constData();
    const qint64 end = moof.size();
    for (qint64 at = 8; at < end;) {
        const auto traf = boxAt(d, at, end);
        if (!traf || at + traf->size > end) break;
        if (traf->type == "traf") {
            for (qint64 in = at + traf->header; in < at + traf->size;) {
                const auto trun = boxAt(d, in, at + traf->size);
                if (!trun || trun->size < trun->header + 8) break;
                if (trun->type == "trun") samples += static_cast<long long>(bigEndian(d + in + trun->header + 4, 4));
                in += trun->size;
            }
        }
        at += traf->size;
    }
    return samples;
}

} // namespace

long long readableMp4Frames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const qint64 fileSize = file.size();
    long long readable = 0, announced = 0;
    char header[16];
    for (qint64 at = 0; at < fileSize;) {
        if (!file.seek(at)) break;
        const qint64 got = file.read(header, sizeof header);
        auto box = boxAt(header, 0, got);
        if (box && bigEndian(header, 4) == 0) box->size = fileSize - at; // the last box, to the end
        if (!box || box->size > fileSize - at) break; // cut off: nothing after it plays
        if (box->type == "moof" && box->size <= kLargestMoof) {
            file.seek(at);
            announced = samplesOf(file.read(box->size));
        } else if (box->type == "mdat") {
            readable += announced;
            announced = 0;
        }
        at += box->size;
    }
    return readable;
}

} // namespace tolvane
