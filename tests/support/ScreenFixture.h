#pragma once
// A screen of its own for a whole-program test: Xvfb at the size the window is made for (a smaller
// one would ask about it first), ended when the fixture goes.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class ScreenFixture {
public:
    explicit ScreenFixture(const QString &size = QStringLiteral("1920x1080x24"))
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), size, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (m_server.waitForStarted(10000) && m_server.waitForReadyRead(10000))
            m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readAllStandardOutput()).trimmed();
    }
    ~ScreenFixture()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(3000)) m_server.kill();
        m_server.waitForFinished(1000);
    }
    ScreenFixture(const ScreenFixture &) = delete;
    ScreenFixture &operator=(const ScreenFixture &) = delete;

    // Empty when the server did not start.
    const QString &display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// The environment of the real program run on `display` in the throw-away home `home`, watching the
// demo camera.
inline QProcessEnvironment programEnvironment(const QString &home, const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TOLVANE_CAMERA_SOURCE"), QStringLiteral("demo://jump?fps=30"));
    return env;
}
