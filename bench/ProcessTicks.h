#pragma once
// A process's parent and processor time (utime + stime, in clock ticks) from /proc/<pid>/stat, for the
// benchmarks that measure what our processes cost. Linux only, like the benchmarks that use it.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

struct ProcessTicks {
    long long parent = 0;
    long long ticks = 0;
};

inline std::optional<ProcessTicks> readProcessTicks(long long pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces: the fields are counted from after its closing parenthesis.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() <= 12) return std::nullopt;
    return ProcessTicks{f[1].toLongLong(), f[11].toLongLong() + f[12].toLongLong()};
}
