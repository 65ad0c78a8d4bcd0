#pragma once
// The skier's name, jump and round boxes and the Master Names List behind the name box: typed,
// imported, cleared and received names, the proposed jump number, the locking by pass data and the
// two jump-number questions. The list's rules live in the core (names/).
#include "ConfigStore.h"
#include "names/SkierOfJump.h"

#include <QObject>
#include <QStringList>

#include <functional>

class CustomCombo;
class QSpinBox;
class QWidget;

class SkierBoxes : public QObject {
    Q_OBJECT
public:
    struct Boxes {
        CustomCombo *name;
        QSpinBox *jump;  // "spinBoxPass": the jump number of the skier's pass
        QSpinBox *round;
    };
    // `linkUp` tells whether the scoring link drives the boxes; `gridSwitched` whether a grid switch
    // over a measured picture is under way (the jump number then stays). The jump number proposed for
    // a skier follows the saved clips and `dailyLogFile`, today's log.
    SkierBoxes(QWidget *window, Boxes boxes, QString namesFile, QString dailyLogFile,
               const tolvane::ConfigRecord &config, std::function<bool()> linkUp, std::function<bool()> gridSwitched);

    // The names file into the box at start, and the jump number proposed for the name shown (a
    // program started again in the middle of a skier's jumps carries on); a damaged file is told and
    // the list starts empty.
    void loadNamesList();
    // Name, round and jump as the boxes show them (a name being typed included); no athlete ID.
    tolvane::SkierOfJump shownSkier() const;
    const QStringList &skierNames() const { return m_skierNames; }

    // Names typed, imported, cleared or sent by the scoring link; the sources are "enterSkierName",
    // "loadSkierNames", "start_list" and "pass_data" (round and jump count only with pass data).
    // True when pass data locked the boxes for its skier.
    bool updateSkierNames(const QString &name, bool appendFlag, const QString &source, int roundNumber = 0,
                          int passNumber = 0);
    // The athletes of the scoring link's start lists, added in one step. The name shown (locked by
    // pass data or being typed), the jump and the round stay as they are, and so does the keyboard.
    void addStartList(const QStringList &athletes);
    void enterSkierName();
    void clearNamesList();
    void loadSkierNames();
    void updatePassNumber();
    int getPassNumber() const;
    // Pass data locks the boxes white on black while the scoring link is connected.
    void setSkierBoxesLocked(bool locked);
    bool skierBoxesLocked() const;

    // "Select New Skier?" after a record with a jump number above 3; true to carry on.
    bool msgJumpExceeds3();
    // "Check Name, Jump, Round" on Pass / Fall; true when the pass/fall may be written.
    bool passExceeds4();

signals:
    // The boxes have been dealt with: the keyboard goes back to the main button.
    void namesHandled();
    // The proposed jump number follows a new name or round: the crowd display shows it.
    void passNumberUpdated();
    // The name (typed or picked), the jump or the round shown changed.
    void shownSkierChanged();

private:
    // The list as the name box shows it, `currentIndex` selected (showing `typedText` instead when one
    // is given); then the names file is rewritten.
    void showSkierNames(const QStringList &skierNames, int currentIndex, const QString &typedText = QString());
    bool saveSkierNamesFile();

    QWidget *m_window;
    Boxes m_boxes;
    QString m_namesFile;
    QString m_dailyLogFile;
    const tolvane::ConfigRecord &m_config;
    std::function<bool()> m_linkUp;
    std::function<bool()> m_gridSwitched;
    QStringList m_skierNames;
    bool m_namesFileFailing = false; // warned once until the names file can be written again
};
