// What the grid in force is worth, shown over the video: the buoy markers, the description banner and
// the "Show Grid Info" overlay (class level, resolution or distances over the buoys' quadrilateral).
#include "VideoCapture.h"

#include "grid/GridOverlay.h"
#include "grid/JumpDistance.h"
#include "ui_TolvaneLayout.h"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPainter>

using namespace tolvane;

namespace {

constexpr const char *kScreenKeys[5] = {"screenUL", "screenUR", "screenLL", "screenLR", "screenCk"};
constexpr int kLabelSize = 37;

QPixmap labelPicture(const QString &text, const QColor &colour, const QFont &font)
{
    QPixmap picture(kLabelSize, kLabelSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QPen(colour, 1, Qt::SolidLine));
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    return picture;
}

} // namespace

void VideoCapture::showGridBuoys()
{
    for (int i = 0; i < 5; ++i) {
        const auto p = m_grid.gc.point(kScreenKeys[i]);
        QLabel *marker = m_gridMarkers[static_cast<std::size_t>(i)];
        centreLabelOn(marker, p[0], p[1]);
        marker->raise();
        marker->show();
    }
}

void VideoCapture::showGridDescription(const QString &description)
{
    delete lblDescription;
    lblDescription = new QLabel(m_ui->vidWindow);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setStyleSheet(QStringLiteral("background-color: rgba(255,255,255,127); border-width: 1px; color: black"));
    QFont font = lblDescription->font();
    font.setPointSize(14);
    lblDescription->setFont(font);
    lblDescription->setText(QLatin1Char(' ') + description + QLatin1Char(' '));
    lblDescription->setAlignment(Qt::AlignCenter);
    lblDescription->adjustSize();
    lblDescription->move((m_ui->vidWindow->width() - lblDescription->sizeHint().width()) / 2, 4);
    lblDescription->show();
}

void VideoCapture::toggleShowHomoLevel() { toggleAccuracies(overlayModeName(OverlayMode::HomoLevel)); }
void VideoCapture::toggleShowGridAccuracy() { toggleAccuracies(overlayModeName(OverlayMode::NumericalAccuracies)); }
void VideoCapture::toggleShowDistanceMeters() { toggleAccuracies(overlayModeName(OverlayMode::DistancesMeters)); }
void VideoCapture::toggleShowDistanceFeet() { toggleAccuracies(overlayModeName(OverlayMode::DistancesFeet)); }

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
    for (const auto &[b, m] : boxes)
        if (b->isChecked()) return;
    clearHomoGrid();
}

void VideoCapture::clearHomoGrid()
{
    if (m_overlayLabels.isEmpty() || numRows <= 0) return;
    for (QLabel *label : m_overlayLabels) label->hide();
}

void VideoCapture::showHomologationGrid()
{
    std::optional<OverlayMode> mode;
    if (m_ui->chkboxShowHomoLevel->isChecked()) mode = OverlayMode::HomoLevel;
    else if (m_ui->chkboxShowGridAccuracy->isChecked()) mode = OverlayMode::NumericalAccuracies;
    else if (m_ui->chkboxShowDistancesMeters->isChecked()) mode = OverlayMode::DistancesMeters;
    else if (m_ui->chkboxShowDistancesFeet->isChecked()) mode = OverlayMode::DistancesFeet;

    // Without coefficients (no grid yet, or a failed computation) there is nothing to show.
    GridOverlay overlay;
    if (mode) {
        const double adder = getJumpDistanceAdder(configString(m_config, "discipline").toStdString());
        overlay = computeGridOverlay(m_grid.gc, m_grid.img2grd, *mode, adder);
    }
    numRows = overlay.numRows;

    QColor colour(configString(m_config, "homoGridColor", QStringLiteral("red")));
    if (!colour.isValid()) colour = Qt::red;
    const QFont font(QStringLiteral("Arial"), mode == OverlayMode::HomoLevel ? 12 : 10);
    QHash<QString, QPixmap> pictures; // most labels repeat a few letters or figures

    // The labels of the last draw are reused in place; the spare ones are discarded.
    qsizetype used = 0;
    for (const OverlayPoint &p : overlay.points) {
        if (p.text.isEmpty()) continue; // on no water
        auto picture = pictures.constFind(p.text);
        if (picture == pictures.constEnd()) picture = pictures.insert(p.text, labelPicture(p.text, colour, font));
        QLabel *label = nullptr;
        if (used < m_overlayLabels.size()) {
            label = m_overlayLabels[used];
        } else {
            label = new QLabel(this);
            label->setFixedSize(kLabelSize, kLabelSize);
            m_overlayLabels.append(label);
        }
        label->setPixmap(*picture);
        centreLabelOn(label, p.x, p.y);
        label->show();
        ++used;
    }
    while (m_overlayLabels.size() > used) {
        QLabel *spare = m_overlayLabels.takeLast();
        spare->hide();
        spare->deleteLater(); // it may be the label under the press being handled
    }
    // The buoy markers stay above the figures.
    for (QLabel *marker : m_gridMarkers)
        if (marker->isVisible()) marker->raise();
}

void VideoCapture::redrawOverlay()
{
    const bool anyChecked = m_ui->chkboxShowHomoLevel->isChecked() || m_ui->chkboxShowGridAccuracy->isChecked() ||
                            m_ui->chkboxShowDistancesMeters->isChecked() || m_ui->chkboxShowDistancesFeet->isChecked();
    if (anyChecked) showHomologationGrid();
    else clearHomoGrid();
}

void VideoCapture::redrawShownOverlay()
{
    for (const QLabel *label : m_overlayLabels)
        if (!label->isHidden()) return redrawOverlay();
}
