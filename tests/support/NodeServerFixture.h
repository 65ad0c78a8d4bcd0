#pragma once
// Runs one of the node stand-ins of tests/fixtures/node (the scoring service, the update server) as a
// real child process: waits for its {"event":"listening","port":N} line, keeps every JSON line it
// prints, and sends it JSON commands on its standard input. The npm packages and the test
// certificates come from the ctest set-up steps (TOLVANE_TEST_NODE_DIR, TOLVANE_TEST_TLS_DIR).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <functional>

inline QString testTlsFile(const QString &name)
{
    return QStringLiteral(TOLVANE_TEST_TLS_DIR) + QLatin1Char('/') + name;
}

class NodeServerFixture {
public:
    // `script` is a file of tests/fixtures/node; `args` its arguments.
    explicit NodeServerFixture(const QString &script, const QStringList &args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NODE_PATH"), QStringLiteral(TOLVANE_TEST_NODE_DIR "/node_modules"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
        m_process.start(QStringLiteral("node"),
                        QStringList{QStringLiteral(TOLVANE_NODE_FIXTURES_DIR) + QLatin1Char('/') + script} + args);
        const QJsonObject listening = waitFor(
            [](const QJsonObject &o) { return o.value(QStringLiteral("event")).toString() == QLatin1String("listening"); },
            15000);
        m_port = listening.value(QStringLiteral("port")).toInt();
    }
    ~NodeServerFixture()
    {
        m_process.closeWriteChannel(); // the stand-in ends when its input closes
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    NodeServerFixture(const NodeServerFixture &) = delete;
    NodeServerFixture &operator=(const NodeServerFixture &) = delete;

    int port() const { return m_port; }
    bool isListening() const { return m_port > 0; }

    void command(const QJsonObject &c)
    {
        m_process.write(QJsonDocument(c).toJson(QJsonDocument::Compact) + '\n');
        m_process.waitForBytesWritten(1000);
    }

    const QList<QJsonObject> &lines() const { return m_lines; }

    // Processes events until a line (from `from` on) matches, for at most `timeoutMs`; an empty
    // object when none came.
    QJsonObject waitFor(const std::function<bool(const QJsonObject &)> &match, int timeoutMs = 10000, int from = 0)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (int i = from; i < m_lines.size(); ++i)
                if (match(m_lines[i])) return m_lines[i];
            if (deadline.hasExpired()) return {};
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (m_process.state() == QProcess::Running) m_process.waitForReadyRead(10);
            else QThread::msleep(10);
        }
    }

    // Every event of name `name` the stand-in received, in order, as the argument it carried.
    QStringList received(const QString &name) const
    {
        QStringList args;
        for (const QJsonObject &o : m_lines)
            if (o.value(QStringLiteral("event")).toString() == QLatin1String("received") &&
                o.value(QStringLiteral("name")).toString() == name)
                args << o.value(QStringLiteral("arg")).toString();
        return args;
    }

    QJsonObject waitForReceived(const QString &name, int timeoutMs = 10000, int from = 0)
    {
        return waitFor([&](const QJsonObject &o) {
            return o.value(QStringLiteral("event")).toString() == QLatin1String("received") &&
                   o.value(QStringLiteral("name")).toString() == name;
        }, timeoutMs, from);
    }

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (doc.isObject()) m_lines << doc.object();
        }
    }

    QProcess m_process;
    QList<QJsonObject> m_lines;
    int m_port = 0;
};
