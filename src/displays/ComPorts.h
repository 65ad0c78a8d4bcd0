#pragma once
// The serial ports present on this machine, by their configured names ("COMn", ascending), for the
// configuration dialog's port choice. Devices named by the installation count when they exist.
#include "displays/ComPortNames.h"

#include <QStringList>

QStringList presentComPorts(const tolvane::ComPortDevices &devices);
