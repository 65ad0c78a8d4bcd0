#pragma once
// A small file system of its own (a size-limited tmpfs), for tests of what happens when a disk is
// full. Mounting needs root; `mounted()` is false (with the reason) where it is refused, and the
// test skips. Unmounted when it goes.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>

struct SmallDisk {
    QTemporaryDir dir;
    QString error;

    explicit SmallDisk(const QString &size)
    {
        QProcess mount;
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", dir.path()});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            error = QStringLiteral("a tmpfs could not be mounted (needs root): ") +
                    QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
        else
            m_mounted = true;
    }
    ~SmallDisk()
    {
        if (!m_mounted) return;
        QProcess umount;
        umount.start(QStringLiteral("umount"), {"-l", dir.path()});
        umount.waitForFinished(10000);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString path(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? dir.path() : dir.path() + QLatin1Char('/') + relative;
    }
    qint64 freeBytes() const
    {
        QStorageInfo info(dir.path());
        info.refresh();
        return info.bytesAvailable();
    }
    // Writes a filler file that leaves about `leave` bytes free (all of it taken when 0).
    QString fill(qint64 leave, const QString &name = QStringLiteral("filler.bin")) const
    {
        const QString file = path(name);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return file;
        const QByteArray block(64 * 1024, 'x');
        while (freeBytes() > leave) {
            const qint64 chunk = std::min<qint64>(block.size(), std::max<qint64>(freeBytes() - leave, 4096));
            if (f.write(block.constData(), chunk) <= 0) break;
        }
        return file;
    }

private:
    bool m_mounted = false;
};
