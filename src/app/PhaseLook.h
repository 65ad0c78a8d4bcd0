#pragma once
// What the main window shows in each phase of the jump cycle: the main button's caption, look and
// state, the video area's border, which side buttons work, the slider and the PVR button. The cycle
// computes it (JumpCycle::look) and the window applies it in one place.
#include <QString>

// The phases of the jump cycle.
enum class CyclePhase {
    NotReady,     // no grid in force
    Live,         // live and ready for the next jump
    Capturing,    // a clip is being captured
    PvrCut,       // the last two minutes of the PVR are being cut for a replay; still live
    Selecting,    // a clip is open: step to the landing frame
    StillMarking, // a still (Capture Frame, Open Frame) is open for marking
    Marked,       // the marker is placed
    Measured,     // the distance is shown
    GoingLive,    // the after-record delay: the measured picture stays, then live
    GridSetup,    // the grid setup dialog has the window's clicks and arrows
};

// Where the picture on screen came from.
enum class Origin { Live, Clip, Still, Pvr, OpenedFrame, OpenedClip, OpenedPvr };

enum class MainButtonLook {
    Keep,      // as it was
    Ready,     // green while focused, plain otherwise
    Grey,      // capturing and frame selection
    Record,    // blue "Record Jump"
    SetupGrey, // greyed out while the grid is being set up
};

enum class VideoBorder { Keep, Red, Green, Blue, Orange };
enum class SliderState { Keep, Hidden, Enabled, ShownDisabled };

struct PhaseLook {
    QString caption;
    bool keepCaption = false;
    MainButtonLook look = MainButtonLook::Keep;
    bool mainEnabled = false;
    VideoBorder border = VideoBorder::Keep;
    bool capFrame = false;
    bool passFall = false;
    bool reset = false;
    bool reselect = false;
    bool upDown = false;
    bool leftRight = false;
    bool keepLeftRight = false;
    SliderState slider = SliderState::Keep;
    bool pvrEnabled = true;
    bool pvrGoToLive = false; // the PVR button reads "Go To Live" (a PVR picture is open)
    bool gridSetup = true;    // the grid setup may be opened
};
