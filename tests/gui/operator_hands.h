#pragma once
// The operator's hands and eyes on the main window, for the tests of behaviour: the one place that
// knows the window's widget names. A press is a real click on the real control and a menu entry is
// triggered as the menu does, so a test drives the window the way the operator does; a reading is
// what the operator sees. A test reaches into a widget itself only where the widget is what it checks
// (a caption, a look, a menu entry's text, the focus).
#include "VideoCapture.h"
#include "VideoView.h"
#include "ui_TolvaneLayout.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QtTest>

namespace hands {

// The buttons of the side panel. The arrows step replay frames, nudge the jump marker, or move a
// grid marker during grid setup.
enum Button { Main, PassFall, Reset, CaptureFrame, Reselect, PVR, ArrowLeft, ArrowRight, ArrowUp, ArrowDown, GridSetup };

inline QAbstractButton *button(VideoCapture *w, Button b)
{
    Ui::MainWindow *ui = w->ui();
    switch (b) {
    case Main: return ui->btnHitRamp;
    case PassFall: return ui->btnPassFall;
    case Reset: return ui->btnReset;
    case CaptureFrame: return ui->btnCapFrame;
    case Reselect: return ui->btnReselectFrame;
    case PVR: return ui->btnPVR;
    case ArrowLeft: return ui->btnClickLeft;
    case ArrowRight: return ui->btnClickRight;
    case ArrowUp: return ui->btnClickUp;
    case ArrowDown: return ui->btnClickDown;
    case GridSetup: return ui->btnGridSetup;
    }
    return nullptr;
}

inline void press(VideoCapture *w, Button b) { QTest::mouseClick(button(w, b), Qt::LeftButton); }
inline bool isEnabled(VideoCapture *w, Button b) { return button(w, b)->isEnabled(); }
inline bool isVisible(VideoCapture *w, Button b) { return button(w, b)->isVisible(); }
inline QString caption(VideoCapture *w, Button b) { return button(w, b)->text(); }

inline void pressMain(VideoCapture *w) { press(w, Main); }
inline bool mainEnabled(VideoCapture *w) { return isEnabled(w, Main); }
inline QString mainCaption(VideoCapture *w) { return caption(w, Main); }

// The menu entries the tests use.
enum Menu {
    Connect, Disconnect, ShowConnections, Configurations, Exit, About, VideoAdjust,
    OpenSavedVideo, OpenSavedFrame, OpenPVRVideo, ImportNames, ClearSkierList,
    SetupGrids, LoadGrid, FlashMob, PeasInAPod, MeterORama, Bigfoot, DisableDistDisplay
};

inline QAction *action(VideoCapture *w, Menu m)
{
    Ui::MainWindow *ui = w->ui();
    switch (m) {
    case Connect: return ui->actionConnect;
    case Disconnect: return ui->actionDisconnect;
    case ShowConnections: return ui->actionShowConnections;
    case Configurations: return ui->actionConfigurations;
    case Exit: return ui->actionExit;
    case About: return ui->actionAbout;
    case VideoAdjust: return ui->actionVidAdjust;
    case OpenSavedVideo: return ui->actionOpenSavedVideo;
    case OpenSavedFrame: return ui->actionOpenSavedFrame;
    case OpenPVRVideo: return ui->actionOpenPVRVid;
    case ImportNames: return ui->actionImport_Names;
    case ClearSkierList: return ui->actionClearSkierList;
    case SetupGrids: return ui->actionSetupGrids;
    case LoadGrid: return ui->actionLoadGrid;
    case FlashMob: return ui->actionFlashMob;
    case PeasInAPod: return ui->actionPeasInAPod;
    case MeterORama: return ui->actionMeterORama;
    case Bigfoot: return ui->actionBigfoot;
    case DisableDistDisplay: return ui->actionDisableDistDisplay;
    }
    return nullptr;
}

inline void trigger(VideoCapture *w, Menu m) { action(w, m)->trigger(); }
inline bool isEnabled(VideoCapture *w, Menu m) { return action(w, m)->isEnabled(); }

// The distance shown.
inline QString meters(VideoCapture *w) { return w->ui()->txtDistMeters->text(); }
inline QString feet(VideoCapture *w) { return w->ui()->txtDistFeet->text(); }
// Puts a distance in the boxes as a measurement leaves it there.
inline void showMeters(VideoCapture *w, const QString &meters) { w->ui()->txtDistMeters->setText(meters); }
inline void showDistance(VideoCapture *w, const QString &meters, const QString &feet)
{
    showMeters(w, meters);
    w->ui()->txtDistFeet->setText(feet);
}

// The skier boxes: the name typed or picked, the jump and the round.
inline QComboBox *namesBox(VideoCapture *w) { return w->ui()->cboxSkierNames; }
inline QString skierName(VideoCapture *w) { return namesBox(w)->currentText(); }
inline void typeSkier(VideoCapture *w, const QString &name) { namesBox(w)->setEditText(name); }
inline int pickedSkier(VideoCapture *w) { return namesBox(w)->currentIndex(); }
inline int namesCount(VideoCapture *w) { return namesBox(w)->count(); }
inline QStringList namesList(VideoCapture *w)
{
    QStringList items;
    for (int i = 0; i < namesBox(w)->count(); ++i) items << namesBox(w)->itemText(i);
    return items;
}
inline QSpinBox *jumpBox(VideoCapture *w) { return w->ui()->spinBoxPass; }
inline QSpinBox *roundBox(VideoCapture *w) { return w->ui()->spinBoxRound; }
inline int jumpNumber(VideoCapture *w) { return jumpBox(w)->value(); }
inline int roundNumber(VideoCapture *w) { return roundBox(w)->value(); }
inline void setJump(VideoCapture *w, int jump) { jumpBox(w)->setValue(jump); }
inline void setRound(VideoCapture *w, int round) { roundBox(w)->setValue(round); }

// The grid slots.
inline QRadioButton *gridSlot(VideoCapture *w, int slot) { return w->gridSlotButton(slot); }
inline void pickGridSlot(VideoCapture *w, int slot) { QTest::mouseClick(gridSlot(w, slot), Qt::LeftButton); }
inline bool gridSlotPicked(VideoCapture *w, int slot) { return gridSlot(w, slot)->isChecked(); }
// Another slot can be chosen.
inline bool gridSlotsEnabled(VideoCapture *w) { return w->ui()->groupBoxGrids->isEnabled(); }

// The overlay boxes under the video.
enum Overlay { HomologationGrid, GridAccuracy, DistancesMeters, DistancesFeet };
inline QAbstractButton *overlayBox(VideoCapture *w, Overlay o)
{
    Ui::MainWindow *ui = w->ui();
    switch (o) {
    case HomologationGrid: return ui->chkboxShowHomoLevel;
    case GridAccuracy: return ui->chkboxShowGridAccuracy;
    case DistancesMeters: return ui->chkboxShowDistancesMeters;
    case DistancesFeet: return ui->chkboxShowDistancesFeet;
    }
    return nullptr;
}
inline void setOverlay(VideoCapture *w, Overlay o, bool on) { overlayBox(w, o)->setChecked(on); }
inline bool overlayOn(VideoCapture *w, Overlay o) { return overlayBox(w, o)->isChecked(); }

// The video area: the picture shown and the border around it.
inline VideoView *videoArea(VideoCapture *w) { return w->ui()->vidWindow; }
inline QPixmap picture(VideoCapture *w) { return videoArea(w)->pixmap(); }
inline QString border(VideoCapture *w) { return videoArea(w)->styleSheet(); }
// The number of the replay frame shown, as the label under the slider gives it.
inline int shownFrame(VideoCapture *w) { return w->ui()->lblSlider->text().toInt(); }

// The replay slider: shown while a clip is replayed, one position per frame of it.
inline QSlider *slider(VideoCapture *w) { return w->ui()->vidSlider; }
inline bool sliderShown(VideoCapture *w) { return slider(w)->isVisible(); }
inline int sliderPosition(VideoCapture *w) { return slider(w)->value(); }
inline int sliderEnd(VideoCapture *w) { return slider(w)->maximum(); }

// The loupe: its magnification, named by the caption of its box, and the picture it shows.
enum Magnification { OneAndHalfTimes, TwoTimes, ThreeTimes, FourTimes };
inline QRadioButton *magnificationBox(VideoCapture *w, Magnification m)
{
    Ui::MainWindow *ui = w->ui();
    switch (m) {
    case OneAndHalfTimes: return ui->radbtn2x;
    case TwoTimes: return ui->radbtn3x;
    case ThreeTimes: return ui->radbtn4x;
    case FourTimes: return ui->radbtn5x;
    }
    return nullptr;
}
inline void pickMagnification(VideoCapture *w, Magnification m) { magnificationBox(w, m)->click(); }
inline QPixmap loupePicture(VideoCapture *w) { return w->ui()->lblLoupe->pixmap(); }

} // namespace hands
