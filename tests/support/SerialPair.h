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
#include <stdlib.h>
#include <termios.h>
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

    // How long a read waits for bytes that are due: ample for a machine whose cores are all busy; a
    // read that gets them ends on the last byte.
    static constexpr int kByteWaitMs = 10000;

    // The next `count` bytes, waiting at most `ms` for them to arrive; fewer only when the wait ran
    // out. Bytes that came beyond `count` are kept for the next read, so one frame never eats the
    // start of the next.
    QByteArray read(int count, int ms = kByteWaitMs)
    {
        fill([count](const QByteArray &in) { return in.size() >= count; }, ms);
        return take(count);
    }
    // The next frame that ends in `end` (a Splasheye frame ends in a line feed), waiting at most `ms`
    // for its last byte; whatever came when the wait ran out.
    QByteArray readFrame(char end = '\n', int ms = kByteWaitMs)
    {
        fill([end](const QByteArray &in) { return in.contains(end); }, ms);
        const qsizetype at = m_pending.indexOf(end);
        return take(at < 0 ? m_pending.size() : at + 1);
    }
    // Everything that arrives within `ms` (to show that nothing more came, or to drop what an
    // earlier case left behind).
    QByteArray readAll(int ms)
    {
        fill([](const QByteArray &) { return false; }, ms);
        return take(m_pending.size());
    }

    // Ends socat: both terminals disappear.
    void unplug()
    {
        m_pending.clear();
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
    // Reads into the pending bytes until `done` says so or `ms` have passed.
    template <class Done>
    void fill(Done done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done(m_pending) && m_readFd >= 0) {
            const int left = ms - static_cast<int>(t.elapsed());
            if (left <= 0) break;
            pollfd p{m_readFd, POLLIN, 0};
            const int ready = ::poll(&p, 1, left);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buf[256];
            const ssize_t n = ::read(m_readFd, buf, sizeof buf);
            if (n > 0) m_pending.append(buf, n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
        }
    }
    QByteArray take(qsizetype count)
    {
        const QByteArray got = m_pending.left(count);
        m_pending.remove(0, got.size());
        return got;
    }

    QByteArray m_pending;
    QTemporaryDir m_dir;
    QProcess m_socat;
    int m_readFd = -1;
};

// A terminal that opens but takes no byte: the test holds its master end and never reads, and fills
// what the system buffers, as a board whose adapter has stopped taking data. The program opens
// `programEnd`.
class StuckTerminal {
public:
    StuckTerminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        const char *slave = ::ptsname(m_master);
        if (!slave) return;
        programEnd = QString::fromLocal8Bit(slave);
        // Held open for the terminal's life, so that what is queued stays queued between the opens.
        m_slave = ::open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_slave < 0) return;
        termios raw{};
        ::tcgetattr(m_slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_slave, TCSANOW, &raw);
        fill();
    }
    // Fills what the system queues. It moves part of a full queue on a moment later, so the queue
    // counts as full only once a pause has made no room. Bounded in bytes and rounds.
    void fill()
    {
        m_full = false;
        if (m_slave < 0) return;
        const QByteArray chunk(1024, 'x');
        for (int round = 0; round < 50 && !m_full; ++round) {
            int written = 0;
            for (int i = 0; i < 1024; ++i) {
                const ssize_t n = ::write(m_slave, chunk.constData(), chunk.size());
                if (n > 0) ++written;
                else if (n < 0 && errno == EAGAIN) break;
                else if (n < 0 && errno != EINTR) return;
            }
            if (round > 0 && written == 0) m_full = true;
            else ::usleep(200 * 1000);
        }
    }
    ~StuckTerminal()
    {
        if (m_slave >= 0) ::close(m_slave);
        if (m_master >= 0) ::close(m_master);
    }
    StuckTerminal(const StuckTerminal &) = delete;
    StuckTerminal &operator=(const StuckTerminal &) = delete;

    bool ok() const { return m_full && !programEnd.isEmpty(); }
    QString programEnd;

private:
    int m_master = -1;
    int m_slave = -1;
    bool m_full = false;
};
