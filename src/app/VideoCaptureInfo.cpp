// The main window's text windows, daily log entries and jump history.
#include "VideoCapture.h"
#include "ConfigView.h"
#include "JumpDesk.h"
#include "LogBook.h"

#include "ShowJumpHistory.h"
#include "TextWindow.h"
#include "ui_TolvaneLayout.h"
#include "paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>

using namespace tolvane;

// Each call opens a separate window and leaves earlier ones open; m_textWindows keeps the ones
// still alive.
void VideoCapture::showTextWindow(const QString &text, const QString &title, int fontSize, int width, int height,
                             bool allowWrap)
{
    auto *window = new ShowTextWindow(text, title, fontSize, width, height, allowWrap, m_iconFile);
    window->show();
    m_textWindows.removeAll(nullptr); // windows the operator closed have deleted themselves
    m_textWindows.append(window);
}

// Reads the whole file as UTF-8 in text mode. If the file cannot be opened it returns false and
// leaves *text as it was, so callers show their own message instead.
bool VideoCapture::readCompanionText(const QString &path, QString *text) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    *text = QString::fromUtf8(file.readAll());
    return true;
}

void VideoCapture::showManual()
{
    const QString path = programFile(QStringLiteral("TolvaneManual.htm"));
    QString text;
    // The message includes the full path that was tried, so the operator can see where the manual
    // was expected.
    if (!readCompanionText(path, &text)) {
        QMessageBox::information(this, QStringLiteral("No Manual"), QStringLiteral("Could not find ") + path + QLatin1Char('.'));
        return;
    }
    showTextWindow(text, QStringLiteral("Tolvane"), 20, 1000, 500, true);
}

void VideoCapture::showLicense()
{
    QString text;
    if (!readCompanionText(programFile(QStringLiteral("TolvaneLicense.txt")), &text)) {
        // The title alone tells what is missing; the body is empty.
        QMessageBox::information(this, QStringLiteral("No License File"), QString());
        return;
    }
    showTextWindow(text, QStringLiteral("Tolvane Licenses"), 11, 1000, 400, true);
}

void VideoCapture::showHistory()
{
    QString text;
    if (!readCompanionText(programFile(QStringLiteral("Tolvane Release Notes.txt")), &text)) {
        QMessageBox::information(this, QStringLiteral("No History File"), QString());
        return;
    }
    showTextWindow(text, QStringLiteral("Tolvane Release History"), 11, 1000, 400, true);
}

void VideoCapture::showAbout()
{
    // Built from the context's version and site strings, so unlike the other windows it reads no
    // file and cannot fail.
    const QString text = QStringLiteral("\n    Tolvane version %1\n\n    %2\n\n    %3\n")
                             .arg(m_context.version, m_context.site.aboutCredit, m_context.site.aboutContact);
    showTextWindow(text, QStringLiteral("About Tolvane"), 12, 800, 300, true);
}

void VideoCapture::showLogFile()
{
    QString text;
    if (!readCompanionText(m_logBook->path(), &text)) {
        QMessageBox::information(this, QStringLiteral("No Log File"), QStringLiteral("Log file not found."));
        return;
    }
    // The log is the only text window shown without word wrap.
    showTextWindow(text, QStringLiteral("Tolvane Log File"), 11, 800, 700, false);
}

void VideoCapture::showJumpHistory()
{
    m_logBook->showJumpHistory();
}

void VideoCapture::writeVideoWindowDimensionsToLog(int width, int height)
{
    m_logBook->append(logentry::videoWindow(width, height));
}

// The slot is read from the config's gridCurrent, not from m_grid.slot, so callers must store the
// new slot first; switchGrids sets gridCurrent before calling this.
void VideoCapture::writeSwitchToLog()
{
    m_logBook->append(logentry::gridSwitched(QDateTime::currentDateTime(), ConfigView(m_config).gridCurrent(), m_grid.description));
}

// Also takes the slot from gridCurrent and the description from the grid now loaded.
void VideoCapture::writeSetupToLog()
{
    m_logBook->append(logentry::gridSetUp(QDateTime::currentDateTime(), ConfigView(m_config).gridCurrent(), m_grid.description));
}

// The jump number comes from the caller; zeroScore passes the number shown when Pass / Fall was
// pressed.
void VideoCapture::writePassFallToLog(int jump)
{
    m_desk->writePassFallToLog(jump);
}

void VideoCapture::writeJumpDataToLog()
{
    m_desk->writeJumpToLog();
}
