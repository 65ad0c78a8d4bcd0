#pragma once
#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QDialogButtonBox;
class QTextBrowser;

namespace tolvane::common {

// A simple reusable text window: a read-only text browser above a Close button. Text that looks
// like HTML is shown formatted, plain text unchanged.
class ShowTextWindow : public QWidget {
    Q_OBJECT

public:
    // `iconPath` is used only when that file exists.
    ShowTextWindow(const QString &text, const QString &title, int fontSize = 11, int width = 1000,
                   int height = 400, bool allowWrap = true, const QString &iconPath = {},
                   QWidget *parent = nullptr);

    QTextBrowser *textBrowser() const { return m_browser; }
    QDialogButtonBox *buttonBox() const { return m_buttons; }

private:
    QTextBrowser *m_browser;
    QDialogButtonBox *m_buttons;
};

struct DecodedText {
    QString text;
    QString encoding; // the one that read it: "UTF-8", "Windows-1252", "Latin-1" or "ISO-8859-1"
};

// Strict Windows-1252: none for the five bytes the code page leaves undefined.
std::optional<QString> decodeWindows1252(const QByteArray &bytes);

// Reads a text file's bytes as the first of UTF-8, Windows-1252, Latin-1 and ISO-8859-1 that fits
// (a UTF-8 byte-order mark is dropped), with line ends made "\n" as in any text read.
std::optional<DecodedText> decodeTextFile(const QByteArray &bytes);

// A window (not yet shown) holding the file's text; none, with a message on the console, when
// the file cannot be read or decoded.
std::unique_ptr<ShowTextWindow> show_text_file(const QString &file_path, const QString &window_title,
                                               int font_size = 11, int width = 1000, int height = 400,
                                               bool allow_wrap = true, const QString &icon_path = {});

// An "About" window (not yet shown) naming the application, its version, author and contact.
std::unique_ptr<ShowTextWindow> show_about_dialog(const QString &app_name, const QString &version,
                                                  const QString &author, const QString &email,
                                                  const QString &icon_path = {},
                                                  const QString &additional_text = {});

} // namespace tolvane::common
