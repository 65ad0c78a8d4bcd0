#pragma once
// The main window: lives from start to exit and owns the configuration record, the grid in force and
// the jump cycle, and the parts that do the work of its menus and buttons: the pipeline's keeper, the
// grid marks over the video, the skier boxes, the daily log, the result displays, the scoring link and
// the settings. Its own operations are grouped by concern in the VideoCapture*.cpp files; the results
// themselves come from the core.
#include "AppContext.h"
#include "ConfigStore.h"
#include "DailyLog.h"
#include "JumpCycle.h"
#include "grid/GridInForce.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

namespace Ui { class MainWindow; }
class Pipeline;
class QDialog;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScreen;
class QSpinBox;
class QTimer;
class QtWaitingSpinner;
class ShowTextWindow;

class VideoCapture : public QMainWindow {
    Q_OBJECT
public:
    VideoCapture(tolvane::ConfigRecord config, AppContext context, QWidget *parent = nullptr);
    ~VideoCapture() override;

    Ui::MainWindow *ui() const { return m_ui.get(); }
    const tolvane::ConfigRecord &config() const { return m_config; }
    class LogBook *logBook() const { return m_logBook.get(); }
    const QList<QPointer<ShowTextWindow>> &textWindows() const { return m_textWindows; }

    // Daily log entries (each also feeds the jump history where it records a jump or a pass/fall).
    void writePassFallToLog(int jump);
    // The jump entry, written when a measured picture is left while it shows a distance.
    void writeJumpDataToLog();

    // Grid slots and the grid in force (VideoCaptureGrids.cpp).
    bool getGridData(const QString &fname, int gridNum, bool fromDialog, bool fromSwitchGrids);
    void loadGrid();
    QDialog *loadGridDialog() const { return m_dialogGridLoad; }
    void setConfigValue(const char *key, const tolvane::OrderedJson &value) { m_config[key] = value; }
    QRadioButton *gridSlotButton(int slot) const;

    // ---- Jump cycle, clip capture, PVR, replay and loupe (VideoCaptureJumpCycle.cpp, VideoCaptureReplay.cpp) ----
    // Clip capture (VideoCaptureClip.cpp). A clip reaches the screen either the plain way (encoded
    // after the capture process says "ready", then opened from its file) or the quick way (encoded
    // while it is captured and shown from memory until its file is closed). Same files, same frames.
    enum class ClipPath { AfterReady, WhileCapturing };
    void setClipPath(ClipPath path) { m_clipPath = path; }
    class ClipReplay *clipReplay() const;
    class ClipEncoder *clipEncoder() const;
    // Waits at most `timeoutMs` for the clip file being written to be closed; true when it is (or
    // none is being written). Anything that moves, replaces or deletes the clip file waits first.
    bool finishClipFile(int timeoutMs = 15000);
    // The jump cycle's state: phase, picture origin, clip, measured jump.
    JumpCycle &cycle() { return m_cycle; }
    const JumpCycle &cycle() const { return m_cycle; }

    // The measurement cycle (VideoCaptureJumpCycle.cpp).
    QLabel *jumpMarker() const { return m_markerJmp; }
    void measureJump();
    void goLive(bool withDelay);
    void setBtnHitRampFocus();
    const QPixmap &stillPicture() const { return m_stillPix; }

    // Where a measured distance goes besides the window: the serial displays, the scoring service
    // and the on-screen display (VideoCaptureResults.cpp).
    void sendJumpScore(const QString &meters, const QString &feet);
    void updateDistanceDisplay();
    void clearDistanceDisplay();

    // PVR recording and replay (VideoCapturePVR.cpp).
    void startPVR();
    void stopPVR();
    void chooseBtnPVR();

    // Replay stepping and the loupe (VideoCaptureReplay.cpp).
    void nudge(int value);
    void updateSlider();
    int loupeOffset() const { return m_loupeGrabSize; }

    // Opening saved frames, clips and PVR recordings (VideoCaptureOpen.cpp).
    void openFrame();

signals:
    // A clip frame has been put in the video area.
    void replayFrameShown(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Daily log entries.
    void writeVideoWindowDimensionsToLog(int width, int height);
    void writeSwitchToLog();
    void writeSetupToLog();

    // Grid slots and the grid in force.
    void switchGrids();
    void getGridFileNameLoad();
    void acceptLoadGrid();
    void rejectLoadGrid();
    void saveConfiguration(bool reportFailure, QString *error = nullptr);

    // The jump cycle's ready state: a grid is in force and the live picture is shown.
    void getReadyToJump();
    void setVideoBorder(const QString &style);

    // ---- Jump cycle, clip capture, PVR, replay and loupe ----
    // The main button, by the cycle's phase: start a capture, mark a moment of it, or record the jump.
    void chooseCapSelectMeasure();

    // Clip capture.
    void skierHitsRamp();
    void _pollCapture();
    void _pollCaptureWriter();
    void measureMode();
    void createCapReplay();
    // Lets go of the clip open for replay (its file may then be moved).
    void closeCapReplay();

    // The measurement cycle.
    void showMeasure();
    void _handleJumpMarkerClick(const QPoint &windowPos);
    void makeJumpMarker();
    // Capture Frame marks a still of the live picture; Open Frame passes the opened picture.
    void capFrame(const std::optional<QPixmap> &opened = std::nullopt);
    void getDistance();
    void nextJump(bool withDelay);
    void finishGoLive();
    void zeroScore();
    void resetForNextJump();
    void reselectFrame();
    // Leaves a measured picture: offers to save an opened one and writes its log entry (once).
    void leaveMeasuredPicture();
    // Finishes a pending delayed return to live at once, before a new capture, still or file.
    void settlePendingGoLive();
    // Stops the delayed return to live and every poll of the cycle (the program is closing).
    void stopCycleTimers();
    void tryAgain() { setBtnHitRampFocus(); }
    void focusChanged(QWidget *old, QWidget *now);
    // While live, the main button takes the keyboard back (the window was activated, a menu or dialog
    // closed), so that Space and Enter start the capture whatever the operator did meanwhile.
    void takeBackMainButtonFocus();
    bool handleCycleKey(int key);
    // Shows the cycle's phase: captions, looks, border, enabled controls (the one place they are set).
    void applyPhaseLook();

    // Where a measured distance goes besides the window: the jump desk's route (VideoCaptureResults.cpp).
    void createJumpDesk();
    // The score of a measured jump, for the skier taken when it began.
    void sendJumpScore(const QString &meters, const QString &feet, const tolvane::SkierOfJump &skier);

    // PVR recording and replay.
    // A writer whose folder or file length changed is replaced off the GUI thread, after a PVR cut
    // reading from it.
    void replacePvrWriter();
    void pvrReplay();
    // The cut of a replay is done (or failed, or was overtaken by a capture): open it or go back.
    void finishPvrReplay(const std::optional<QString> &failure, const QString &part, const QString &working,
                         int generation);
    // The 8 seconds around the measured frame of a PVR replay, saved as a clip; false when the
    // operator cancelled at the overwrite question.
    bool savePVRClip();

    // Replay stepping and the loupe.
    void capNextFrameSlot();
    void leftNudge();
    void rightNudge();
    void loupeNextFrameSlot();
    void _updateLoupeOffset();

    // Opening saved frames, clips and PVR recordings.
    void openVidFile(const QString &source);
    void openCapturedVideo();
    void openPVRVideo();

    void clipNeverArrived();
    bool stepsFrames() const;
    void onClipFramesComplete(int generation);
    void onClipFileClosed(int generation);
    void startClipEncoder(bool whileCapturing);
    void setMainButtonReadyLook(bool focused);
    void setMainButtonRecordLook();
    void setMainButtonGreyLook();
    void uncheckOverlayBoxes();
    void centreVideo();
    void stepWithArrowButton(bool forward);
    void pauseLiveDisplay();
    void resumeLiveDisplay();
    JumpCycle m_cycle;
    ClipPath m_clipPath = ClipPath::WhileCapturing;
    bool m_remeasuring = false;        // getDistance runs for a grid switch over a measured picture
    QPointer<QWidget> m_typingIn;      // the text field the operator last typed in, while it matters
    std::unique_ptr<class JumpDesk> m_desk; // the measured jump's route out: log, boards, scorer, files
    QPixmap m_stillPix;         // the last still of Capture Frame or Open Frame
    // Turns over the PVR button while a PVR job (a replay's cut, a writer starting anew) runs.
    void showPvrSpinner();
    void hidePvrSpinner();
    QPointer<QtWaitingSpinner> m_pvrSpinner;

public:
    // ---- Saving frames and clips (VideoCaptureFiles.cpp) ----
    // Saving after a record, once nextJump has asked where the configuration wants it: "frame" (frame
    // and marked picture) or "video" (a copy of the working clip, which stays for the replay). True when
    // the cycle may go on, false when the operator cancelled at "File Already Exists". A save that cannot
    // be made is told in one warning, and the cycle goes on.
    bool saveIt(const QString &what);
    // The marked-screen picture, taken when the distance is measured; saved as PNG by saveIt.
    QPixmap saveScreenCapToPixmap();
    // Offers to save a measured picture that came from an opened file (on going live).
    void _checkSaveMarkedFrame();
    // The frame to save: the clip frame last shown, at the size shown, or the still.
    const QPixmap &capPix() const { return m_capPix; }
    void setCapPix(const QPixmap &picture) { m_capPix = picture; }
    const QPixmap &screenCapPix() const { return m_screenCapPix; }
    void setScreenCapPix(const QPixmap &picture) { m_screenCapPix = picture; }
    // The skier's name, jump and round boxes and the names list. Pass data (by the scoring link) locks
    // them for its skier and takes the window live; while a jump is under way it waits for its end.
    class SkierBoxes *skierBoxes() const { return m_skiers; }
    // `athleteId` is the scoring service's ID of pass data; it stays with its skier, held or shown.
    void updateSkierNames(const QString &name, bool appendFlag, const QString &source, int roundNumber = 0,
                          int passNumber = 0, std::optional<tolvane::OrderedJson> athleteId = std::nullopt);
    // The skier as the boxes show it, with the athlete ID of the pass data they show.
    tolvane::SkierOfJump shownSkier() const;
    // The skier of the jump under way (taken when it started), or the one shown when none is.
    tolvane::SkierOfJump skierOfThisJump() const;

private:
    // Writes the measured jump's frame and marked picture (`frame`) or its clip copy, once the desk has
    // found it wanted; false when the operator cancelled at "File Already Exists".
    bool storeJumpFile(bool frame);
    void warnNotSaved(const QStringList &failures, const QString &note);
    // The saved frame's or clip's path in `folder` for the measured jump.
    QString savedFileName(const QString &folder, const QString &extension) const;
    // The overwrite question: 0 Overwrite, 1 Skip & Continue, 2 Cancel (also Escape and closing), 3 Keep
    // Both (the default: a free numbered name, nothing replaced).
    int msgFileExists(const QString &name);
    // Writes the marked-screen picture as PNG, if there is one; false with `error` when the write failed.
    bool saveScreenCap(const QString &name, QString *error = nullptr);
    void createSkierBoxes();
    // Pass data held during a jump takes the boxes once the window is live again.
    void applyHeldPassData();
    // The same once a jump's files are done, from the event loop.
    void offerHeldPassData();
    class SkierBoxes *m_skiers = nullptr; // a child
    // The athlete ID of the pass data the boxes show; pass data held during a jump keeps its own.
    std::optional<tolvane::OrderedJson> m_shownAthleteId;

public:
    // ---- Video pipeline and shutdown (VideoCapturePipeline.cpp; the pipeline is PipelineHost's) ----
    // Ends the old build's workers on a thread of their own and builds anew when they are gone.
    void restartCamera();
    Pipeline *pipeline() const;
    class PipelineHost *pipelineHost() const { return m_host; }
    class StreamInfoPanel *streamInfo() const { return m_streamInfo; }
    // The close question and the five-step shutdown; closeEvent runs it, and so does "Close Program".
    void runCloseHandling();
    // The shutdown without the question: the end of the session from outside (logout, kill, Ctrl+C).
    void shutDown();
    // The update check at start downloaded an installer: the window was never shown and the program ends.
    bool endedBeforeShowing() const { return m_endedBeforeShowing; }

private:
    void createPipelineHost();
    void _buildPipeline();
    // Starts the PVR writer as the configuration stands, replacing one that runs (off the GUI thread).
    void _startPVRWriter();
    void adjustVideo();
    void onPipelineBuilt();
    class PipelineHost *m_host = nullptr;         // a child; deleted first of all in the destructor
    class StreamInfoPanel *m_streamInfo = nullptr; // a child
    QTimer *m_loupeTimer = nullptr;
    bool m_endedBeforeShowing = false;

public:
    // ---- Grid setup, markers and overlay (VideoCaptureGridSetup.cpp, VideoCaptureOverlay.cpp) ----
    // Opens the dialog (or brings the open one forward) without waiting for it.
    class GridSetupDialog *openGridSetup();
    GridSetupDialog *gridSetupDialog() const;
    // The buoy markers, check arrow, description banner and overlay labels over the video.
    class GridMarks *gridMarks() const { return m_marks.get(); }
    // Markers, description banner and the "Show Grid Info" overlay.
    void placeGridMarkers();
    void showGridDescription(const QString &description);
    void showHomologationGrid();
    // The overlay of the checked box drawn again for the grid in force (after a load), or hidden.
    void redrawOverlay();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The setup dialog: opened by "Setup Current Grid" and Grids > Setup Grid; returns once it has closed.
    void setupGrid();
    // The dialog's opening: the window gives its clicks and arrows to the setup.
    void prepareForGridSetup();
    // Where a save offers to put a grid whose slot has no file yet.
    QString defaultGridsFolder() const;
    // Presses, nudges and arrows while the setup is open.
    void _handleGridClick(QMouseEvent *event);
    void nudgeMarker(const QString &direction);
    void nudgeMarkerUp();
    void nudgeMarkerDown();
    void chooseEast();
    void chooseWest();
    bool handleSetupKey(int key); // true when the key was a setup nudge

    // The "Show Grid Info" overlay.
    void toggleShowHomoLevel();
    void toggleShowGridAccuracy();
    void toggleShowDistanceMeters();
    void toggleShowDistanceFeet();
    void toggleAccuracies(const QString &flag);
    void clearHomoGrid();
    // Drawn again only when it is on screen (after a check changed the coefficients).
    void redrawShownOverlay();
    QPointer<QDialog> m_gridSetupWidget;
    std::unique_ptr<class GridMarks> m_marks;

public:
    // ---- Result displays (VideoCaptureDisplays.cpp, ResultDisplays.*) ----
    // The serial scoreboards and the crowd display window; made with the window, kept for its life.
    class ResultDisplays *resultDisplays() const { return m_resultDisplays; }
    void sendToBoatDisplay();
    void sendToSplasheyeDisplay();
    // Re-bases a shown distance after the discipline changed from `oldDiscipline` and shows it again
    // on every enabled display (the scoring service is not told).
    void _recalcDistanceForDisciplineChange(const QString &oldDiscipline);

private:
    void createResultDisplays();
    void _updateDistDisplay();
    void _clearDistDisplay();
    class ResultDisplays *m_resultDisplays = nullptr; // a child of the window

public:    // ---- Scoring link (VideoCaptureScoringLink.cpp; the work is in ScoringLink) ----
    void connect_to_wsc();
    void disconnect_from_wsc();
    void requestConnections();
    void gatherConnections();
    void buildConnections();
    void gatherStartList();
    void buildStartList();
    void sendJumpDistanceToScorer(const QString &meters, const QString &feet);
    class ScoringLink *scoringLink() const { return m_scoringLink.get(); }
    bool wscConnection() const; // the scoring link is up

private:
    void createScoringLink();
    std::unique_ptr<class ScoringLink> m_scoringLink;

public:
    // Where a press at a window position goes.
    enum class PressTarget { Nothing, GridSetup, JumpMarker };
    PressTarget pressTargetAt(const QPoint &windowPos) const;

public slots:
    void showManual();
    void showLicense();
    void showHistory();
    void showAbout();
    void showLogFile();
    void showJumpHistory();
    void showVideoStreamInfo();

public:
    // The grid in force, lent to the cycle's measuring and to the grid setup dialog.
    tolvane::GridInForce &grid() { return m_grid; }
    const tolvane::GridInForce &grid() const { return m_grid; }
    // Window state besides the cycle's and the grid's.
    // The grid setup dialog is open and takes the presses on the video.
    bool isInSetupMode() const { return m_isInSetupMode; }
    void setInSetupMode(bool on) { m_isInSetupMode = on; }
    // No grid has been loaded since the start (the first load is logged as set up).
    bool fromLaunch() const { return m_fromLaunch; }
    // PVR recording is wanted (the configuration's pvr and the operator's last switch).
    bool isPVREnabled() const { return m_isPVREnabled; }
    // The next measured distance goes to the boat and Splasheye displays (not a grid switch's re-measure).
    bool sendToBoat() const { return m_sendToBoat; }
    // The frame or clip opened from a file, offered for saving when its measured picture is left.
    const QString &openedFrameFileName() const { return m_openedFrameFileName; }
    void setOpenedFrameFileName(const QString &path) { m_openedFrameFileName = path; }

private:
    // The next measured distance goes to the Splasheye display.
    bool sendToSplasheye() const { return m_sendToSplasheye; }
    bool m_isInSetupMode = false;
    bool m_fromLaunch = true;
    bool m_isPVREnabled = false;
    bool m_sendToBoat = true;
    bool m_sendToSplasheye = true;
    QString m_openedFrameFileName;
    QPixmap m_capPix;
    QPixmap m_screenCapPix;

signals:
    // A grid could not be loaded and the operator asked to set one up.
    void gridSetupRequested();
    // The operator asked for the configuration dialog (from a camera message).
    void configurationsRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void connectControls();
    void placeCompanionPictures();
    void createMarkers();
    void prepareSlider();
    void setInitialState();
    void labelGridSlots();
    void warnIfScreenTooSmall();
    void showTextWindow(const QString &text, const QString &title, int fontSize, int width, int height, bool allowWrap);
    bool readCompanionText(const QString &fileName, QString *text) const;
    bool isOverVideoOrMarkers(const QPoint &windowPos, bool includeGridMarkers) const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    tolvane::GridInForce m_grid;
    tolvane::ConfigRecord m_config;
    AppContext m_context;
    QString m_programFolder;
    QString m_iconFile;
    std::unique_ptr<class LogBook> m_logBook;
    QScreen *m_primaryScreen = nullptr;
    int m_loupeGrabSize = 0;

    QLabel *m_markerJmp = nullptr;

    QList<QPointer<ShowTextWindow>> m_textWindows;
    QDialog *m_dialogGridLoad = nullptr;
    QSpinBox *m_spinboxGridNum = nullptr;
    QLineEdit *m_txtGridFileName = nullptr;

    // ---- storage ----
public:
    // Disk space and PVR recording that stopped by itself, told in the status bar (StorageWatch.cpp).
    class StorageWatch *storageWatch() const { return m_storage.get(); }
    // The watch of the camera's stillness over the grid (GridWatchNotice.cpp).
    class GridWatchNotice *gridWatch() const { return m_gridWatch.get(); }

private:
    void createStorageWatch();
    // The files of one jump are told in one "Save Failed" warning: while gathering, the saves keep
    // their failures, and the end of gathering shows them all (VideoCaptureFiles.cpp).
    void gatherSaveFailures(bool on);
    void createGridWatch();
    std::unique_ptr<class GridWatchNotice> m_gridWatch;
    std::unique_ptr<class StorageWatch> m_storage;
    bool m_gatheringSaveFailures = false;
    QStringList m_gatheredSaveFailures, m_gatheredSaveNotes;
    // ---- end of storage ----

    // ---- settings (SettingsController.cpp) ----
public:
    class SettingsController *settingsController() const { return m_settings.get(); }

private:
    void createSettingsController();
    // The configuration dialog, then what changed applied to the window.
    void showOptions();
    std::unique_ptr<class SettingsController> m_settings;
};
