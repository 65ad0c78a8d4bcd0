/*
 * Translates configured "COMn" names to serial devices and back. comPortDevice checks the
 * installation's map first, then uses the name itself on Windows or the fixed kFamilies numbering
 * elsewhere. comPortNameForDevice runs the same rules in reverse. Both build names through comName
 * and read the same families, so a name found for a device maps back to that device.
 */
#include "displays/ComPortNames.h"

#include <QRegularExpression>

namespace tolvane {

namespace {

// A family maps COM numbers firstCom through firstCom+count−1 onto the devices prefix0 through
// prefix(count−1).
struct DeviceFamily {
    const char *prefix;
    int firstCom;
    int count;
};
// The fixed numbering for machines whose installation names no device.
constexpr DeviceFamily kFamilies[] = {
    {"/dev/ttyUSB", 1, 16},
    {"/dev/ttyACM", 17, 16},
    {"/dev/ttyS", 33, 32},
};

QString comName(int n)
{
    return QStringLiteral("COM%1").arg(n);
}

} // namespace

std::optional<int> comPortNumber(const QString &portName)
{
    // Up to three digits are allowed, with leading zeros: "COM007" gives 7. Lower-case "com3" and
    // "COM1000" give nothing.
    static const QRegularExpression pattern(QStringLiteral("^COM([0-9]{1,3})$"));
    const auto match = pattern.match(portName);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toInt();
}

std::optional<QString> comPortDevice(const QString &portName, const ComPortDevices &devices)
{
    const auto n = comPortNumber(portName);
    // COM0 is rejected here, so it never reaches the map or the families.
    if (!n || *n == 0) return std::nullopt;
    const auto named = devices.constFind(comName(*n));
    if (named != devices.constEnd()) {
        // An installation entry with an empty device disables the port, rather than falling back
        // to the fixed numbering.
        if (named->isEmpty()) return std::nullopt;
        return *named;
    }
#ifdef Q_OS_WIN
    return comName(*n);
#else
    // COM20 lies in the ttyACM range 17 to 32 and gives /dev/ttyACM3. COM65 fits no family and
    // gives nothing.
    for (const DeviceFamily &f : kFamilies)
        if (*n >= f.firstCom && *n < f.firstCom + f.count)
            return QLatin1String(f.prefix) + QString::number(*n - f.firstCom);
    return std::nullopt;
#endif
}

QString comPortNameForDevice(const QString &device, const ComPortDevices &devices)
{
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
        if (it.value() == device && comPortNumber(it.key()).value_or(0) > 0) return it.key();
#ifdef Q_OS_WIN
    // Qt gives the system location as "\\.\COM3"; the configured name is the part after it.
    const QString name = device.startsWith(QLatin1String("\\\\.\\")) ? device.mid(4) : device;
    const auto n = comPortNumber(name);
    return n && *n > 0 ? comName(*n) : QString();
#else
    for (const DeviceFamily &f : kFamilies) {
        const QString prefix = QLatin1String(f.prefix);
        if (!device.startsWith(prefix)) continue;
        bool ok = false;
        // "/dev/ttyS5" gives index 5 and so COM38. A suffix that is not a number, or lies beyond
        // the family's count, tries the next family.
        const int index = device.mid(prefix.size()).toInt(&ok);
        if (!ok || index < 0 || index >= f.count) continue;
        const int n = f.firstCom + index;
        // A number the installation gave to another device is that device's.
        if (devices.contains(comName(n))) return QString();
        return comName(n);
    }
    return QString();
#endif
}

} // namespace tolvane
