#pragma once
// Starts the RTSP test server as a real child process on a free port and stops it afterwards.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <memory>

class RtspFixture {
public:
    // Empty url() when the server did not come up within 10 s. With `login` ("user:password") the
    // server asks for them (url() carries none).
    RtspFixture(int width, int height, int fps, int seconds = 120, const QString &login = QString())
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        m_process.setProgram(QStringLiteral(TOLVANE_TEST_BIN_DIR "/rtsp_test_server"));
        m_process.setArguments({QString::number(port), QString::number(width), QString::number(height),
                                QString::number(fps), QString::number(seconds)});
        if (!login.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("RTSP_TEST_LOGIN"), login);
            m_process.setProcessEnvironment(env);
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForReadyRead(10000)) return;
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (line.startsWith(QLatin1String("ready "))) m_url = line.mid(6);
    }
    ~RtspFixture()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    const QString &url() const { return m_url; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_url;
};
