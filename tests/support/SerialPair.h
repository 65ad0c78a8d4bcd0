#pragma once
// Two linked pseudo-terminals made by socat: the program opens `programEnd`, the test reads what
// arrives at `readerEnd`. Every wait is bounded; the socat process ends with the fixture, or
// earlier through `unplug` (the device then disappears, as an unplugged adapter does).
// Both ends are links of unique names that socat removes as it ends: a terminal number freed by
// `unplug` may be taken at once by another program, and the test must not write to that one.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class SerialPair {
public:
    SerialPair()
    {
        m_socat.setProgram(QStringLiteral("socat"));
        if (!m_dir.isValid()) return;
        const QString unique = QFileInfo(m_dir.path()).fileName();
        const QString program = m_dir.filePath(unique + QStringLiteral("-program"));
        const QString reader = m_dir.filePath(unique + QStringLiteral("-reader"));
        m_socat.setArguments({QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0,link=") + program,
                              QStringLiteral("pty,raw,echo=0,link=") + reader});
        m_socat.setProcessChannelMode(QProcess::SeparateChannels);
        m_socat.start();
        if (!m_socat.waitForStarted(5000)) return;
        // socat makes both terminals and their links, then starts relaying.
        QByteArray err;
        QElapsedTimer t;
        t.start();
        while (!err.contains("starting data transfer loop") && t.elapsed() < 5000 &&
               m_socat.state() == QProcess::Running) {
            m_socat.waitForReadyRead(100);
            err += m_socat.readAllStandardError();
        }
        if (!err.contains("starting data transfer loop") || !QFileInfo::exists(program) || !QFileInfo::exists(reader))
            return;
        programEnd = program;
        readerEnd = reader;
        m_readFd = ::open(readerEnd.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    }
    ~SerialPair() { unplug(); }
    SerialPair(const SerialPair &) = delete;
    SerialPair &operator=(const SerialPair &) = delete;

    bool ok() const { return m_readFd >= 0 && m_socat.state() == QProcess::Running; }

    // Whatever arrives within `ms`, or as soon as `count` bytes are in.
    QByteArray read(int count, int ms = 3000)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < count && m_readFd >= 0) {
            const int left = ms - static_cast<int>(t.elapsed());
            if (left <= 0) break;
            pollfd p{m_readFd, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) break;
            char buf[256];
            const ssize_t n = ::read(m_readFd, buf, sizeof buf);
            if (n > 0) got.append(buf, n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
        }
        return got;
    }
    // Everything that arrives within `ms` (to show that nothing more came).
    QByteArray readAll(int ms) { return read(1 << 20, ms); }

    // Ends socat: both terminals disappear.
    void unplug()
    {
        if (m_readFd >= 0) ::close(m_readFd);
        m_readFd = -1;
        if (m_socat.state() == QProcess::NotRunning) return;
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000)) {
            m_socat.kill();
            m_socat.waitForFinished(2000);
        }
        // socat removes its links as it ends; a killed one leaves them behind.
        QFile::remove(programEnd);
        QFile::remove(readerEnd);
    }

    QString programEnd;
    QString readerEnd;

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    int m_readFd = -1;
};
