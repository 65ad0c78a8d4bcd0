// The "Show Grid Info" boxes: one overlay at a time (class level, resolution or distances over the
// buoys' quadrilateral), drawn by GridMarks for the grid in force.
#include "VideoCapture.h"

#include "GridMarks.h"
#include "ui_TolvaneLayout.h"

#include <QCheckBox>
#include <QLabel>

using namespace tolvane;


void VideoCapture::placeGridMarkers()
{
    m_marks->showGridBuoys();
}

void VideoCapture::showGridDescription(const QString &description)
{
    m_marks->showGridDescription(description);
}

void VideoCapture::toggleShowHomoLevel() { toggleAccuracies(overlayModeName(OverlayMode::HomoLevel)); }
void VideoCapture::toggleShowGridAccuracy() { toggleAccuracies(overlayModeName(OverlayMode::NumericalAccuracies)); }
void VideoCapture::toggleShowDistanceMeters() { toggleAccuracies(overlayModeName(OverlayMode::DistancesMeters)); }
void VideoCapture::toggleShowDistanceFeet() { toggleAccuracies(overlayModeName(OverlayMode::DistancesFeet)); }

// Finds the checkbox paired with the flag's mode. A name that maps to no mode, or to none of the
// four, matches no box and the call does nothing. A checked box shows its overlay; an unchecked
// one clears the overlay only when no box is left checked.
void VideoCapture::toggleAccuracies(const QString &flag)
{
    const std::pair<QCheckBox *, OverlayMode> boxes[] = {{m_ui->chkboxShowHomoLevel, OverlayMode::HomoLevel},
                                                         {m_ui->chkboxShowGridAccuracy, OverlayMode::NumericalAccuracies},
                                                         {m_ui->chkboxShowDistancesMeters, OverlayMode::DistancesMeters},
                                                         {m_ui->chkboxShowDistancesFeet, OverlayMode::DistancesFeet}};
    const std::optional<OverlayMode> mode = overlayModeFromName(flag);
    QCheckBox *box = nullptr;
    for (const auto &[b, m] : boxes)
        if (mode == m) box = b;
    if (!box) return;

    if (box->isChecked()) {
        // One overlay at a time; the others' handlers then find a box still checked and leave it.
        for (const auto &[b, m] : boxes)
            if (b != box) b->setChecked(false);
        showHomologationGrid();
        return;
    }
    // Another box still checked means its overlay is the one in force, so clearing here would
    // erase it.
    for (const auto &[b, m] : boxes)
        if (b->isChecked()) return;
    clearHomoGrid();
}

void VideoCapture::clearHomoGrid()
{
    m_marks->clearHomoGrid();
}

void VideoCapture::showHomologationGrid()
{
    // With more than one box checked, the first in this order wins. With none checked, mode stays
    // empty and GridMarks is handed no overlay.
    std::optional<OverlayMode> mode;
    if (m_ui->chkboxShowHomoLevel->isChecked()) mode = OverlayMode::HomoLevel;
    else if (m_ui->chkboxShowGridAccuracy->isChecked()) mode = OverlayMode::NumericalAccuracies;
    else if (m_ui->chkboxShowDistancesMeters->isChecked()) mode = OverlayMode::DistancesMeters;
    else if (m_ui->chkboxShowDistancesFeet->isChecked()) mode = OverlayMode::DistancesFeet;
    m_marks->showOverlay(mode);
}

// Chooses between drawing and clearing from the boxes alone, so the picture follows whatever the
// checkboxes say now.
void VideoCapture::redrawOverlay()
{
    const bool anyChecked = m_ui->chkboxShowHomoLevel->isChecked() || m_ui->chkboxShowGridAccuracy->isChecked() ||
                            m_ui->chkboxShowDistancesMeters->isChecked() || m_ui->chkboxShowDistancesFeet->isChecked();
    if (anyChecked) showHomologationGrid();
    else clearHomoGrid();
}

void VideoCapture::redrawShownOverlay()
{
    // Redraws only while GridMarks has an overlay on screen; when none is shown, nothing is drawn.
    if (m_marks->overlayShown()) redrawOverlay();
}
