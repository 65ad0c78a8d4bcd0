#pragma once
// Serial ports are configured by their Windows names, "COM1", "COM2", ..., on every platform, so a
// configuration written on one machine means the same on another. "COM0" is no port.
//
// The device behind a name:
//  1. a device named for it by the installation (the site file's "comPorts" map, or the environment
//     variable TOLVANE_COMn, which wins), for example COM3 -> /dev/serial/by-id/usb-FTDI_...;
//  2. on Windows, the name itself;
//  3. elsewhere a fixed numbering: COM1-COM16 are /dev/ttyUSB0-15 (USB adapters), COM17-COM32
//     /dev/ttyACM0-15 (USB modems), COM33-COM64 /dev/ttyS0-31 (built-in ports).
// A name without a device (COM0, COM65 and up, anything not "COM" and a number) never opens.
#include <QMap>
#include <QString>
#include <optional>

namespace tolvane {

// Installation-named devices, keyed "COMn".
using ComPortDevices = QMap<QString, QString>;

// n of "COMn" (upper case, no leading zeros needed), or nothing for any other text.
std::optional<int> comPortNumber(const QString &portName);

// The device to open for `portName`, or nothing when the name stands for no port.
std::optional<QString> comPortDevice(const QString &portName, const ComPortDevices &devices);

// The configured name of a present device (the inverse of comPortDevice): "COMn" or empty when the
// device has no name under the rule.
QString comPortNameForDevice(const QString &device, const ComPortDevices &devices);

} // namespace tolvane
