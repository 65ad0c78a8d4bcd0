/*
 * Builds a read-only text window and fills it from a file whose encoding is not known in advance.
 * show_text_file reads the whole file and passes it to decodeTextFile, which tries decoders in a
 * fixed order and keeps the first result, with line ends normalised. The text then goes into a new
 * ShowTextWindow. show_about_dialog formats its own lines into the same kind of window. Read and
 * decode failures are reported on standard output and give a null pointer, and neither function
 * shows the window.
 */
#include "ShowTextWindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include <array>
#include <iostream>

namespace tolvane::common {

// The browser and button box are created as children of this widget, so Qt deletes them along with
// it.
ShowTextWindow::ShowTextWindow(const QString &text, const QString &title, int fontSize, int width,
                               int height, bool allowWrap, const QString &iconPath, QWidget *parent)
    : QWidget(parent),
      m_browser(new QTextBrowser(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Close, this))
{
    // The icon is set only when the path names an existing regular file, so a missing path or a
    // directory leaves the default icon.
    if (!iconPath.isEmpty() && QFileInfo(iconPath).isFile())
        setWindowIcon(QIcon(iconPath));
    setWindowTitle(title);
    // The window opens at screen position 100,100 with the requested size.
    setGeometry(100, 100, width, height);

    m_browser->setFont(QFont(QStringLiteral("Consolas"), fontSize));
    if (!allowWrap)
        m_browser->setLineWrapMode(QTextEdit::NoWrap);
    m_browser->append(text);
    // After appending, the cursor is moved to the start so the view opens at the first line
    // instead of where append left it.
    m_browser->moveCursor(QTextCursor::Start);
    // Without wrapping, long lines scroll sideways, and the bar is put back so the view begins at
    // column 0.
    if (!allowWrap)
        m_browser->horizontalScrollBar()->setValue(0);

    // The Close button emits rejected, which closes this window.
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    // Stretch 1 gives the browser all extra height, while the buttons keep their own size.
    layout->addWidget(m_browser, 1);
    layout->addWidget(m_buttons, 0);
}

namespace {

// Windows-1252 at 0x80...0x9F; 0 marks the bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 98-9F
};

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // The whole buffer is decoded in one stateless pass. Any invalid sequence sets hasError, and
    // the input is then refused rather than returned with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeLatin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

QString normaliseLineEnds(QString text)
{
    // CRLF is replaced first: running the lone-CR pass first would turn each CRLF into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

std::optional<QString> decodeWindows1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 to 0x9F are looked up in the table. A zero entry refuses the whole input, so
        // decodeTextFile moves on to its next decoder.
        if (byte >= 0x80 && byte <= 0x9F) {
            const char16_t mapped = kCp1252High[byte - 0x80];
            if (mapped == 0)
                return std::nullopt;
            text.append(QChar(mapped));
        } else {
            text.append(QChar(byte)); // identical to Latin-1 elsewhere
        }
    }
    return text;
}

std::optional<DecodedText> decodeTextFile(const QByteArray &bytes)
{
    using Decoder = std::optional<QString> (*)(const QByteArray &);
    // Order matters: the first decoder that returns text wins, and its name is reported with the
    // text.
    const std::array<std::pair<const char *, Decoder>, 4> encodings = {{
        {"UTF-8", decodeUtf8},
        {"Windows-1252", decodeWindows1252},
        {"Latin-1", decodeLatin1},
        {"ISO-8859-1", decodeLatin1},
    }};
    for (const auto &[name, decode] : encodings) {
        if (auto text = decode(bytes))
            return DecodedText{normaliseLineEnds(*text), QString::fromLatin1(name)};
    }
    return std::nullopt;
}

std::unique_ptr<ShowTextWindow> show_text_file(const QString &file_path, const QString &window_title,
                                               int font_size, int width, int height, bool allow_wrap,
                                               const QString &icon_path)
{
    QFile file(file_path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // A failed open also sets the file's error, so this one check covers both a file that cannot
    // be opened and one that cannot be read.
    if (file.error() != QFileDevice::NoError) {
        std::cout << "Error reading file " << file_path.toStdString() << ": "
                  << file.errorString().toStdString() << std::endl;
        return nullptr;
    }
    const auto decoded = decodeTextFile(bytes);
    if (!decoded) {
        std::cout << "Could not decode file " << file_path.toStdString() << " with any encoding" << std::endl;
        return nullptr;
    }
    return std::make_unique<ShowTextWindow>(decoded->text, window_title, font_size, width, height, allow_wrap,
                                            icon_path);
}

std::unique_ptr<ShowTextWindow> show_about_dialog(const QString &app_name, const QString &version,
                                                  const QString &author, const QString &email,
                                                  const QString &icon_path, const QString &additional_text)
{
    // The text opens with a blank line and separates the name, author and contact lines with blank
    // lines. Any additional text follows after one more blank line.
    QString text = QStringLiteral("\n%1 version %2\n\nCreated by %3\n\n"
                                  "Please report any bugs, issues, or enhancements to %4")
                       .arg(app_name, version, author, email);
    if (!additional_text.isEmpty())
        text += QStringLiteral("\n\n") + additional_text;
    // The about window uses a fixed 12-point font, an 800×250 size and no wrapping.
    return std::make_unique<ShowTextWindow>(text, QStringLiteral("About"), 12, 800, 250, false, icon_path);
}

} // namespace tolvane::common
