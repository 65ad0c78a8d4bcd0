/*
 * Tests show_text_file and show_about_dialog, the helpers that build a hidden ShowTextWindow
 * around a text browser. Each test inspects the window's title, geometry, font, wrap mode, icon
 * and text. The tests also cover the buttons and the single error line printed when a file can't
 * be read. Fixture files go into one temporary directory shared by all tests, and CaptureStdout
 * redirects std::cout to check what the helpers print. Windows are shown only where scroll ranges
 * or mouse clicks need a real, exposed window.
 */
#include "ShowTextWindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <algorithm>
#include <iostream>
#include <sstream>

using tolvane::common::ShowTextWindow;
using tolvane::common::show_about_dialog;
using tolvane::common::show_text_file;

namespace {

// Collects what the helpers print on the console.
class CaptureStdout {
public:
    // m_buffer is declared before m_previous, so it is already constructed when its rdbuf() is
    // swapped into std::cout here.
    CaptureStdout() : m_previous(std::cout.rdbuf(m_buffer.rdbuf())) {}
    // Restoring in the destructor puts std::cout back even when a failed QVERIFY returns early
    // from the test.
    ~CaptureStdout() { std::cout.rdbuf(m_previous); }
    std::string text() const { return m_buffer.str(); }

private:
    std::ostringstream m_buffer;
    std::streambuf *m_previous;
};

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as failure too, and qFatal aborts the whole run rather than failing one
    // test.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

} // namespace

class TestSharedTextWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void fileWindowHoldsDecodedTextWithDefaults()
    {
        // The literal is split after "\x93" so the hex escape doesn't swallow the following "1".
        // The bytes above ASCII aren't valid UTF-8 and the lines end in CRLF. The expected text
        // below has those bytes mapped to other characters and the line ends reduced to "\n".
        const QString path = writeFile(m_dir, "notes.txt", "Release \x93" "1.7.0\x94\r\n\x96 faster replay\r\n");
        CaptureStdout console;
        const auto window = show_text_file(path, "Tolvane Release History");
        QVERIFY(window);
        QCOMPARE(console.text(), std::string());
        QVERIFY(!window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Tolvane Release History"));
        // With no size or font arguments the window takes these defaults: origin (100, 100), 1000
        // by 400, 11 point.
        QCOMPARE(window->geometry(), QRect(100, 100, 1000, 400));
        QCOMPARE(window->textBrowser()->toPlainText(),
                 QString::fromUtf8("Release \xE2\x80\x9C" "1.7.0\xE2\x80\x9D\n\xE2\x80\x93 faster replay\n"));
        QCOMPARE(window->textBrowser()->font().family(), QStringLiteral("Consolas"));
        QCOMPARE(window->textBrowser()->font().pointSize(), 11);
        QCOMPARE(window->textBrowser()->lineWrapMode(), QTextEdit::WidgetWidth);
        QVERIFY(window->textBrowser()->isReadOnly());
        QCOMPARE(window->textBrowser()->textCursor().position(), 0);
        QVERIFY(window->windowIcon().isNull());
    }

    void htmlFileIsShownFormatted()
    {
        const QString path = writeFile(m_dir, "manual.htm", "<html><body><h1>Manual</h1><p>Press <b>Skier Hits Ramp</b>.</p></body></html>");
        const auto window = show_text_file(path, "Tolvane", 20);
        QVERIFY(window);
        // The .htm file is rendered as HTML, so the plain text keeps the heading and paragraph as
        // two lines without tags.
        QCOMPARE(window->textBrowser()->toPlainText(), QStringLiteral("Manual\nPress Skier Hits Ramp."));
        QCOMPARE(window->textBrowser()->font().pointSize(), 20);
    }

    // Both rows name a path that can't be read as a file: one doesn't exist, the other is a
    // directory.
    void unreadableFileGivesNoWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("makeFolder");
        QTest::newRow("missing file") << QStringLiteral("no such notes.txt") << false;
        QTest::newRow("folder") << QStringLiteral("a folder") << true;
    }

    void unreadableFileGivesNoWindow()
    {
        QFETCH(QString, name);
        QFETCH(bool, makeFolder);
        const QString path = m_dir.filePath(name);
        if (makeFolder)
            QVERIFY(QDir().mkpath(path));
        CaptureStdout console;
        const auto window = show_text_file(path, "Tolvane Licenses");
        QVERIFY(!window);
        const std::string text = console.text();
        const std::string prefix = "Error reading file " + path.toStdString() + ": ";
        // rfind(prefix, 0) == 0 is a starts-with test. The checks below require some reason text
        // after the prefix and exactly one newline, at the end.
        QVERIFY2(text.rfind(prefix, 0) == 0, text.c_str());
        QVERIFY2(text.size() > prefix.size() + 1 && text.back() == '\n', text.c_str());
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), 1);
    }

    void iconOnlyWhenTheFileExists()
    {
        const QString icon = m_dir.filePath("icon.png");
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(icon));
        const QString path = writeFile(m_dir, "log.txt", "x");

        // The window icon is set only when the icon path names an existing file; the missing
        // gone.png leaves it null.
        const auto withIcon = show_text_file(path, "Log", 11, 800, 700, false, icon);
        QVERIFY(withIcon);
        QVERIFY(!withIcon->windowIcon().isNull());
        const auto withoutIcon = show_text_file(path, "Log", 11, 800, 700, false, m_dir.filePath("gone.png"));
        QVERIFY(withoutIcon);
        QVERIFY(withoutIcon->windowIcon().isNull());
    }

    void aboutText_data()
    {
        QTest::addColumn<QString>("additional");
        QTest::addColumn<QString>("expected");
        // The about text starts with a newline. Any additional text follows after one blank line.
        const QString base = QStringLiteral("\nTolvane version 1.7.0\n\nCreated by Jump Crew\n\n"
                                            "Please report any bugs, issues, or enhancements to crew@example.org");
        QTest::newRow("plain") << QString() << base;
        QTest::newRow("with additional text")
            << QStringLiteral("Includes FFmpeg under the LGPL.") << base + QStringLiteral("\n\nIncludes FFmpeg under the LGPL.");
    }

    void aboutText()
    {
        QFETCH(QString, additional);
        QFETCH(QString, expected);
        const auto window = show_about_dialog("Tolvane", "1.7.0", "Jump Crew", "crew@example.org", QString(), additional);
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        QCOMPARE(window->textBrowser()->toPlainText(), expected);
        QCOMPARE(window->windowTitle(), QStringLiteral("About"));
        QCOMPARE(window->geometry(), QRect(100, 100, 800, 250));
        QCOMPARE(window->textBrowser()->font().pointSize(), 12);
        QCOMPARE(window->textBrowser()->lineWrapMode(), QTextEdit::NoWrap);
    }

    void unwrappedTextStartsAtTheLeft()
    {
        const QString longLine = QString(400, QLatin1Char('W'));
        // Each of the 200 lines is 400 characters of 'W', so the text must overflow sideways. A
        // nonzero scroll maximum with value 0 shows the view opens at the left edge.
        const QString path = writeFile(m_dir, "wide.txt", (longLine + "\n").repeated(200).toUtf8());
        const auto window = show_text_file(path, "Tolvane Log File", 11, 800, 700, false);
        QVERIFY(window);
        window->show();
        // Scroll ranges are only laid out once the window is really shown, so the test waits for
        // exposure first.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->textBrowser()->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(window->textBrowser()->horizontalScrollBar()->value(), 0);
    }

    void closeButtonClosesTheWindow()
    {
        const auto window = show_about_dialog("Tolvane", "1.7.0", "Jump Crew", "crew@example.org");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const auto buttons = window->buttonBox()->buttons();
        QCOMPARE(buttons.size(), 1);
        // The about dialog has exactly one button, in the reject role, and clicking it must hide
        // the window.
        QCOMPARE(window->buttonBox()->buttonRole(buttons.first()), QDialogButtonBox::RejectRole);
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        QVERIFY(!window->isVisible());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestSharedTextWindow)
#include "test_shared_text_window.moc"
