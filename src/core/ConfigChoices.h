#pragma once
// How the configuration dialog reads the record into its choices and writes them back: the
// fall-backs of the radio groups, the COM-port lists, the camera key that decides a restart.
#include "ConfigStore.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvane {

// The stored form of the four marker and overlay colours; green is kept as a colour text.
inline constexpr const char *kGreenColour = "#00ea00";

// "red", "black" or "yellow" as they are; any other text stands for green.
QString colourChoice(const QString &stored);
// 1, 2 or 3 as they are; any other value stands for 4.
int gridCountChoice(int stored);
// "circle", or "crosshair" for anything else.
QString jumpMarkTypeChoice(const QString &stored);
// "waterski" or "sitski", or "barefoot" for anything else.
QString disciplineChoice(const QString &stored);
// The discipline as the operator reads it ("Water Ski", "Sit Ski", "Barefoot"); another stored text
// is shown as it is (it measures with no adder).
QString disciplineName(const QString &stored);
// "meters", or "feet" for anything else.
QString unitsChoice(const QString &stored);

// "COMn" for the number n (the port names' reading is comPortNumber in displays/ComPortNames.h).
QString comPortName(int number);

// What the COM-port pickers offer: 0 (no port) followed by the present ports in ascending number
// order, and the names in the same order. Without any present port the pickers keep 0 to 9.
struct ComPortChoices {
    QList<int> numbers;
    QStringList names;
    bool anyPresent = false;
};
ComPortChoices comPortChoices(const QStringList &presentPortNames);
// The index a picker shows for a configured port: its place in the list, or 0 when it is absent.
int comPortIndex(const ComPortChoices &choices, const QString &configuredPort);

// Resolution texts "WIDTHxHEIGHT" sorted by width and then height, largest first; texts that are
// not of that form go last, in their order.
QStringList sortResolutionsLargestFirst(const QStringList &resolutions);
// The two numbers of "1280x720"; false when the text does not split at "x" into two whole numbers.
bool splitResolution(const QString &text, int *width, int *height);

// The five values whose change restarts the camera: source kind, source, width, height and rate.
QString cameraKey(const ConfigRecord &record);

} // namespace tolvane
