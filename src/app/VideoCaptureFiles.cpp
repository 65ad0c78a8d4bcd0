// Saving a measured jump's evidence: the frame (JPEG), the marked screen picture (PNG) and the clip (MP4)
// under the date/skier/round/jump name, and the offer to save a picture measured from an opened file.
// A save that cannot be made is told to the operator in one warning, and the cycle goes on.
#include "VideoCapture.h"
#include "ConfigView.h"
#include "ConsoleLog.h"

#include "BackgroundWait.h"
#include "ClipEncoder.h"
#include "ClipSave.h"
#include "EvidenceFiles.h"
#include "FFmpegManager.h"
#include "JumpDesk.h"
#include "Pipeline.h"
#include "SavedFileNames.h"
#include "StorageWatch.h"
#include "ui_TolvaneLayout.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <functional>
#include <utility>
#include <optional>

using namespace tolvane;

namespace {

constexpr int kJpegQuality = 90;

bool askSave(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// Makes the folder when it is missing (a folder chosen once and since removed must not cost a result).
bool prepareFolder(const QString &folder, QStringList *failures)
{
    bool created = false;
    QString error;
    if (!ensureSaveFolder(folder, &created, &error)) {
        *failures << error;
        return false;
    }
    if (created) tolvane::log::info("files", "Made the missing folder " + QDir::toNativeSeparators(folder));
    return true;
}

// Writes one file with `write`; after an overwrite, the listed file it replaces goes (see removeReplacedFile).
void storeFile(const QString &folder, const QString &path, const std::optional<QString> &listed,
               const std::function<bool(const QString &, QString *)> &write, QStringList *failures)
{
    const bool existedBefore = QFileInfo::exists(path);
    QString error;
    if (!write(path, &error)) {
        *failures << QDir::toNativeSeparators(path) + QStringLiteral(": ") + error;
        return;
    }
    if (listed) removeReplacedFile(QDir(folder).filePath(*listed), path, existedBefore);
}

} // namespace

int VideoCapture::msgFileExists(const QString &name)
{
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(fileExistsTitle());
    box.setTextFormat(Qt::RichText);
    box.setText(fileExistsText(name)); // the name is escaped there
    box.setStyleSheet(QStringLiteral("QLabel { min-width: 400px; }"));
    const QList<QAbstractButton *> buttons{box.addButton(QStringLiteral("Overwrite"), QMessageBox::YesRole),
                                           box.addButton(QStringLiteral("Skip & Continue"), QMessageBox::NoRole),
                                           box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole),
                                           box.addButton(QStringLiteral("Keep Both"), QMessageBox::AcceptRole)};
    box.setEscapeButton(buttons[2]);
    // The same name comes back when the jump number starts again at 1 after a restart: a Return
    // must never destroy a saved jump, so it keeps both; overwriting is an explicit choice.
    box.setDefaultButton(qobject_cast<QPushButton *>(buttons[3]));
    box.exec();
    const auto chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? int(FileExistsChoice::Cancel) : int(chosen);
}

QString VideoCapture::savedFileName(const QString &folder, const QString &extension) const
{
    // Under the skier, round and jump of the measured jump; the boxes only when nothing was measured.
    if (const auto &jump = m_desk->jumpOfFiles())
        return makeFileName(folder, QDate::currentDate(), jump->name, jump->round, jump->jump, extension);
    return makeFileName(folder, QDate::currentDate(), m_ui->cboxSkierNames->currentText(),
                        m_ui->spinBoxRound->value(), m_ui->spinBoxPass->value(), extension);
}

bool VideoCapture::saveIt(const QString &what)
{
    return m_desk->save(what);
}

bool VideoCapture::storeJumpFile(bool frame)
{
    // The desk has checked that the configuration wants this file of the measured jump.
    const QString folder = frame ? ConfigView(m_config).saveDirectoryFrames() : ConfigView(m_config).saveDirectoryCaps();
    QString path = savedFileName(folder, QString::fromLatin1(frame ? kFrameExtension : kClipExtension));
    const QString clipNote = frame ? QString()
                                   : QStringLiteral("The clip stays in %1 until the next jump is captured.")
                                         .arg(QDir::toNativeSeparators(m_cycle.captureFileName));
    QStringList failures;
    if (m_storage) m_storage->checkBeforeSave(folder, !frame);
    if (!prepareFolder(folder, &failures)) {
        warnNotSaved({QDir::toNativeSeparators(path) + QStringLiteral(": ") + failures.join(QString())}, clipNote);
        return true;
    }

    const QStringList listing = listFileNames(folder);
    QString pngPath = markedPictureName(path);
    auto listedMain = existingFileName(listing, QFileInfo(path).fileName());
    auto listedPng = frame && !m_screenCapPix.isNull() ? existingFileName(listing, QFileInfo(pngPath).fileName())
                                                     : std::nullopt;
    // A marked picture left without its frame is a jump's evidence too: it is asked about as well.
    if (const auto asked = listedMain ? listedMain : listedPng) {
        switch (static_cast<FileExistsChoice>(msgFileExists(*asked))) {
        case FileExistsChoice::Overwrite: break;
        case FileExistsChoice::SkipAndContinue: return true;
        case FileExistsChoice::Cancel:
            tryAgain();
            return false;
        case FileExistsChoice::KeepBoth:
            path = QDir(folder).filePath(keepBothFileName(listing, QFileInfo(path).fileName(), frame));
            pngPath = markedPictureName(path);
            listedMain.reset(); // nothing is replaced
            listedPng.reset();
            break;
        }
    }

    if (frame) {
        const QPixmap picture = m_capPix;
        storeFile(folder, path, listedMain,
                  [&picture](const QString &p, QString *e) { return writePicture(p, picture, "JPG", kJpegQuality, e); },
                  &failures);
        storeFile(folder, pngPath, listedPng, [this](const QString &p, QString *e) { return saveScreenCap(p, e); },
                  &failures);
    } else {
        // A clip still being encoded would be copied short.
        ClipSource source{m_cycle.captureFileName, clipEncoder() ? clipEncoder()->frames() : nullptr, {}};
        if (const Pipeline *p = pipeline())
            source.encodingCommand = p->encodingCommand();
        storeFile(folder, path, listedMain,
                  [this, &source](const QString &p, QString *e) {
                      if (!finishClipFile()) {
                          *e = QStringLiteral("the clip was still being written");
                          return false;
                      }
                      return waitOffGuiThread(centralWidget(), [&] { return storeClip(source, p, e); }) !=
                             ClipSaved::Failed;
                  },
                  &failures);
    }
    if (!failures.isEmpty()) warnNotSaved(failures, clipNote);
    return true;
}

bool VideoCapture::saveScreenCap(const QString &name, QString *error)
{
    if (m_screenCapPix.isNull()) return true;
    QString why;
    const bool written = writePicture(name, m_screenCapPix, "PNG", -1, &why);
    if (!written && error) *error = why;
    return written;
}

QPixmap VideoCapture::saveScreenCapToPixmap()
{
    QScreen *screen = m_primaryScreen ? m_primaryScreen : QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QPixmap whole = screen->grabWindow(0);
    const qreal r = screen->devicePixelRatio();
    // The grab starts at the screen's own corner, which need not be the desktop's origin.
    const QPoint topLeft = m_ui->vidWindow->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    return whole.copy(QRect((QPointF(topLeft) * r).toPoint(), (QSizeF(m_ui->vidWindow->size()) * r).toSize()));
}

void VideoCapture::_checkSaveMarkedFrame()
{
    if (!m_cycle.fromAlreadySaved() || m_openedFrameFileName.isEmpty() || !m_cycle.isMeasured()) return;
    if (askSave(this, QStringLiteral("Save Frame?"), QStringLiteral("Save the measured frame?"))) {
        const QString folder = ConfigView(m_config).saveDirectoryFrames();
        QStringList failures;
        if (prepareFolder(folder, &failures)) {
            const MarkedFrameNames names = markedFrameSaveNames(folder, m_openedFrameFileName, listFileNames(folder));
            const QPixmap picture = m_capPix;
            // Both names are free, so nothing is replaced.
            if (!picture.isNull())
                storeFile(folder, names.frame, std::nullopt,
                          [&picture](const QString &p, QString *e) {
                              return writePicture(p, picture, "JPG", kJpegQuality, e);
                          },
                          &failures);
            storeFile(folder, names.markedPicture, std::nullopt,
                      [this](const QString &p, QString *e) { return saveScreenCap(p, e); }, &failures);
        } else {
            failures = {QDir::toNativeSeparators(folder) + QStringLiteral(": ") + failures.join(QString())};
        }
        if (!failures.isEmpty()) warnNotSaved(failures, QString());
    }
    m_openedFrameFileName.clear();
}

void VideoCapture::gatherSaveFailures(bool on)
{
    m_gatheringSaveFailures = on;
    if (on || m_gatheredSaveFailures.isEmpty()) return;
    const QStringList failures = std::exchange(m_gatheredSaveFailures, {});
    const QStringList notes = std::exchange(m_gatheredSaveNotes, {});
    warnNotSaved(failures, notes.join(QStringLiteral("\n")));
}

void VideoCapture::warnNotSaved(const QStringList &failures, const QString &note)
{
    if (m_gatheringSaveFailures) {
        m_gatheredSaveFailures << failures;
        if (!note.isEmpty()) m_gatheredSaveNotes << note;
        return;
    }
    for (const QString &failure : failures) tolvane::log::warning("files", "Not saved: " + failure);
    QString text = QStringLiteral("The measured jump could not be saved in full. Not saved:\n\n") +
                   failures.join(QLatin1Char('\n'));
    if (!note.isEmpty()) text += QStringLiteral("\n\n") + note;
    text += QStringLiteral("\n\nThe distance is not affected. Check the save folders in Configurations.");
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save Failed"), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
