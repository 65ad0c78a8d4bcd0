// Where a measured distance goes besides the window: the jump desk's route (JumpDesk) wired to the
// distance boxes, the serial scoreboards and the crowd display (ResultDisplays), the scoring service
// and the window's questions and files.
#include "VideoCapture.h"
#include "ConfigView.h"

#include "JumpDesk.h"
#include "ResultDisplays.h"
#include "ScoringLink.h"
#include "SkierBoxes.h"
#include "ui_TolvaneLayout.h"

#include <QMessageBox>

// Builds the four callback groups JumpDesk reaches the window through (Window, Boards, Scorer,
// Files) and hands them, with the cycle, the log book and the configuration, to a desk the window
// owns; every lambda captures this, so the desk calls back into this window only.
void VideoCapture::createJumpDesk()
{
    JumpDesk::Window window{
        [this] { return shownSkier(); },
        [this](const QString &meters, const QString &feet) {
            // Meters and feet arrive as text already made; each box is set and then centred.
            m_ui->txtDistMeters->setText(meters);
            m_ui->txtDistMeters->setAlignment(Qt::AlignCenter);
            m_ui->txtDistFeet->setText(feet);
            m_ui->txtDistFeet->setAlignment(Qt::AlignCenter);
        },
        [this] {
            // False only when the pass number is above 3, notifyExceed3 is on, there is no scoring
            // connection and the boxes' msgJumpExceeds3() is false: pass 4, offline, notify on
            // gives false unless msgJumpExceeds3() is true; pass 3 always gives true.
            const int jump = m_ui->spinBoxPass->value();
            return !(jump > 3 && tolvane::ConfigView(m_config).notifyExceed3() && !wscConnection() &&
                     !m_skiers->msgJumpExceeds3());
        }};
    JumpDesk::Boards boards{[this] { sendToBoatDisplay(); }, [this] { sendToSplasheyeDisplay(); },
                            [this](const QString &skier) { m_resultDisplays->setShownSkier(skier); },
                            [this] {
                                // Without a distance display there is nothing to update.
                                if (m_resultDisplays->distDisplayExists()) updateDistanceDisplay();
                            }};
    JumpDesk::Scorer scorer{[this] { return wscConnection(); },
                            [this](const QString &meters, const QString &feet, const tolvane::SkierOfJump &skier) {
                                sendJumpScore(meters, feet, skier);
                            }};
    JumpDesk::Files files{[this](const QString &title, const QString &text) {
                              // The question's default button is Yes; any other answer counts as
                              // No.
                              return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No,
                                                           QMessageBox::Yes) == QMessageBox::Yes;
                          },
                          [this](bool on) { gatherSaveFailures(on); },
                          [this](bool frame) { return storeJumpFile(frame); },
                          [this] {
                              // The clip file is finished first, then its close is reported with
                              // the cycle's current clip generation.
                              finishClipFile();
                              onClipFileClosed(m_cycle.clipGeneration());
                          },
                          [this] { return savePVRClip(); },
                          [this] { _checkSaveMarkedFrame(); }};
    m_desk = std::make_unique<JumpDesk>(m_cycle, *m_logBook, m_config,
                                        JumpDesk::Ports{std::move(window), std::move(boards), std::move(scorer),
                                                        std::move(files)});
}

// Goes to the scorer with the skier the boxes show now, athlete ID included.
void VideoCapture::sendJumpScore(const QString &meters, const QString &feet)
{
    sendJumpDistanceToScorer(meters, feet);
}

void VideoCapture::sendJumpScore(const QString &meters, const QString &feet, const tolvane::SkierOfJump &skier)
{
    // The skier comes from the caller, so a jump recorded before the boxes changed keeps its own
    // skier.
    m_scoringLink->sendJumpDistanceToScorer(meters, feet, skier);
}

void VideoCapture::updateDistanceDisplay()
{
    _updateDistDisplay();
}

void VideoCapture::clearDistanceDisplay()
{
    _clearDistDisplay();
}
