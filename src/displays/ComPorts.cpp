/*
 * Collects serial port names from two places: system ports mapped to configured names, and
 * configured devices whose path exists. Duplicates and empty names are dropped, then the list is
 * sorted by port number.
 */
#include "ComPorts.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

QStringList presentComPorts(const tolvane::ComPortDevices &devices)
{
    QStringList names;
    auto add = [&names](const QString &name) {
        if (!name.isEmpty() && !names.contains(name)) names << name;
    };
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        add(tolvane::comPortNameForDevice(info.systemLocation(), devices));
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
        if (!it.value().isEmpty() && QFileInfo::exists(it.value()) && tolvane::comPortNumber(it.key()).value_or(0) > 0)
            add(it.key());
    // Names without a number sort as 0, ahead of all numbered ports; std::sort keeps no order
    // among equal keys.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return tolvane::comPortNumber(a).value_or(0) < tolvane::comPortNumber(b).value_or(0);
    });
    return names;
}
