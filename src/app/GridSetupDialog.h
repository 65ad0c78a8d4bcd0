#pragma once
// The grid setup dialog: the operator types the surveyed buoy, ramp and camera positions, picks the
// buoy to place, clicks it on the main window's video and nudges it; a check turns the dialog green
// or red. It works on the grid in force that the main window lends it.
#include "ConfigStore.h"
#include "SaveGridDialog.h"
#include "grid/GridInForce.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace Ui { class GridSetup; }
class GridMarks;
class QCheckBox;
class QDoubleValidator;
class QLineEdit;
class QRadioButton;

class GridSetupDialog : public QDialog {
    Q_OBJECT
public:
    // What the setup needs of the main window, by the window's own operation names; everything
    // outlives the dialog.
    struct Port {
        QWidget *window = nullptr;    // the parent
        QWidget *vidWindow = nullptr; // the dialog's top is level with it; its border shows the grid's state
        QWidget *gridSlots = nullptr; // the slot buttons' box, given back when the setup ends
        std::array<QRadioButton *, 4> slotButtons{}; // slots 1 to 4
        QCheckBox *showHomoLevel = nullptr;
        GridMarks *marks = nullptr;             // the check arrow
        tolvane::ConfigRecord *config = nullptr; // the slots' file names and descriptions
        QString gridsFolder;                    // where a save offers to put a grid whose slot has no file
        // The window gives its clicks and arrows to the setup.
        std::function<void()> prepareForGridSetup;
        std::function<bool(int key)> handleSetupKey;
        std::function<void(bool on)> setInSetupMode;
        // Writes the configuration file; the error text, empty when it was written.
        std::function<QString()> saveConfiguration;
        std::function<void()> writeSetupToLog;
        std::function<void()> redrawShownOverlay;
        std::function<void(const QString &description)> showGridDescription;
        std::function<bool(const QString &fname, int gridNum, bool fromDialog, bool fromSwitchGrids)> getGridData;
        std::function<void()> getReadyToJump;
    };
    GridSetupDialog(Port port, tolvane::GridInForce &grid);
    ~GridSetupDialog() override;

    Ui::GridSetup *ui() const { return m_ui.get(); }
    SaveGridDialog *saveDialog() const { return m_saveDialog; }

    // The buoy radio buttons.
    void gridUL();
    void gridUR();
    void gridLL();
    void gridLR();
    void gridCk();
    void _selectRadio(const QString &which);
    // The checked buoy: 0 UL, 1 UR, 2 LL, 3 LR, 4 the check buoy.
    int selectedBuoy() const;
    bool isGridLocked() const;
    bool showsScreenCoords() const;

    // Survey or screen values in the corner and check fields.
    void switchCoords();
    // In the screen view, the buoy's fields show its screen position.
    void showScreenPosition(int buoy);
    // Every edit of a field.
    void getSurveyCoords();

    enum class Verdict { Acceptable, Intermediate, Invalid };
    // Judges a field's text; an invalid text beeps and loses its last character. `value` is set
    // when the (possibly shortened) text is an acceptable number.
    Verdict fixValidation(QLineEdit *field, std::optional<double> *value);

    void setFOV();
    // Recomputes the coefficients and runs the check-point test; true when the grid passes.
    bool checkGridSetup();
    void checkGridFromButton();
    void checkArrow();
    void setSetupTabOrder(bool on);
    // A corner moved: the grid is no longer set up until the next check.
    void markNotSetUp();

    void saveGrid();
    void acceptSaveGrid();

    // The file the "Lock Grid" box's checked indicator draws, written into `folder` when missing.
    static QString ensureCheckmark(const QString &folder);

public slots:
    // Escape lands here: it is ignored, so one key cannot throw away a half-surveyed grid.
    // "Exit" and the window's close button run the closing sequence.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct SurveyField {
        QLineEdit *field;
        const char *key; // surveyUL … surveyCm
        int index;       // X 0, Y 1, Z 2
    };
    std::array<SurveyField, 15> surveyFields() const;
    void fillFields();
    QRadioButton *slotButton(int slot) const;

    std::unique_ptr<Ui::GridSetup> m_ui;
    Port m_port;
    tolvane::GridInForce &m_grid;
    QDoubleValidator *m_validator = nullptr;
    QPointer<SaveGridDialog> m_saveDialog;
    QString m_homeFolder;
    bool m_closing = false;
};
