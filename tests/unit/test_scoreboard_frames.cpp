/*
 * Checks the scoreboard message builders against fixed byte examples, and checks the COM port
 * naming rules against a device table and the site settings. Each WireCase sends one shown
 * distance to two encoders. boatDigitMessage returns an optional that is empty when the boat board
 * has no form for the value. splasheyeFrame takes the digits that distanceDigits pulls from the
 * same text. comPortDevice and comPortNameForDevice map in opposite directions, and an
 * installation table comes before the built-in rule. SiteSettings::load builds that table from the
 * site JSON file and TOLVANE_COM* environment variables.
 */
#include "displays/ComPortNames.h"
#include "displays/ScoreboardFrames.h"
#include "SiteSettings.h"
#include "TempHome.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// Each int is cut to a char, so values above 0x7F still keep their bit pattern in the array.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values) b.append(static_cast<char>(v));
    return b;
}

// The boards' byte examples: what each shown distance puts on the wire.
struct WireCase {
    const char *shown;
    DisplayUnits units;
    // Expected boatDigitMessage output for the shown text in these units.
    QByteArray boat;
    // Expected splasheyeFrame output for distanceDigits of the shown text; it is the same in
    // either unit.
    QByteArray splasheye;
};
const WireCase kWireCases[] = {
    {"62.5", DisplayUnits::Meters, bytes({0x66, 0xA2, 0xC5}), bytes({0x0D, 0x43, 0x30, 0x35, 0x36, 0x32, 0x35, 0x0A})},
    {"9.5", DisplayUnits::Meters, bytes({0x60, 0xA9, 0xC5}), bytes({0x0D, 0x43, 0x30, 0x35, 0x20, 0x39, 0x35, 0x0A})},
    {"205", DisplayUnits::Feet, bytes({0x62, 0xB0, 0xC5}), bytes({0x0D, 0x43, 0x30, 0x35, 0x32, 0x30, 0x35, 0x0A})},
    {"31", DisplayUnits::Feet, bytes({0x60, 0xB3, 0xC1}), bytes({0x0D, 0x43, 0x30, 0x35, 0x20, 0x33, 0x31, 0x0A})},
    {"8", DisplayUnits::Feet, bytes({0x60, 0xB0, 0xC8}), bytes({0x0D, 0x43, 0x30, 0x35, 0x20, 0x20, 0x38, 0x0A})},
    {"888", DisplayUnits::Meters, bytes({0x68, 0xA8, 0xC8}), bytes({0x0D, 0x43, 0x30, 0x35, 0x38, 0x38, 0x38, 0x0A})},
};

} // namespace

TEST(ScoreboardFrames, EveryByteExample)
{
    for (const WireCase &c : kWireCases) {
        // The message is an optional, and ASSERT ends the test at the first missing one rather
        // than dereferencing an empty value.
        const auto boat = boatDigitMessage(QString::fromLatin1(c.shown), c.units);
        ASSERT_TRUE(boat) << c.shown;
        // Hex with spaces is compared so that a failure prints readable byte lists instead of raw
        // characters.
        EXPECT_EQ(boat->toHex(' '), c.boat.toHex(' ')) << c.shown;
        EXPECT_EQ(splasheyeFrame(distanceDigits(QString::fromLatin1(c.shown))).toHex(' '), c.splasheye.toHex(' '))
            << c.shown;
    }
    EXPECT_EQ(boatClearMessage(), bytes({0x3F}));
    EXPECT_EQ(splasheyeClearFrame(), bytes({0x0D, 0x43, 0x30, 0x35, 0x20, 0x20, 0x20, 0x0A}));
}

TEST(ScoreboardFrames, UnitsChooseTheBoatsMiddleCode)
{
    // The same digits in feet carry the feet code; a single digit carries it in either unit.
    EXPECT_EQ(boatDigitMessage("625", DisplayUnits::Feet), bytes({0x66, 0xB2, 0xC5}));
    // A one-digit distance has the same middle byte in meters as "625" has in feet.
    EXPECT_EQ(boatDigitMessage("7", DisplayUnits::Meters), bytes({0x60, 0xB0, 0xC7}));
    EXPECT_EQ(displayUnitsFromConfig("meters"), DisplayUnits::Meters);
    EXPECT_EQ(displayUnitsFromConfig("feet"), DisplayUnits::Feet);
    // The match is case-sensitive: "Meters" is not taken as meters and gives Feet.
    EXPECT_EQ(displayUnitsFromConfig("Meters"), DisplayUnits::Feet);
}

// A leading space, a sign, a letter or empty text are each refused, like values too large for the
// board.
TEST(ScoreboardFrames, DistancesWithoutABoatForm)
{
    // 100.0 m and up, nothing shown, or text that is not a distance: no message at all.
    for (const char *shown : {"104.3", "100.0", "", "1000", "6a", "-5", " 62"})
        EXPECT_FALSE(boatDigitMessage(QString::fromLatin1(shown), DisplayUnits::Meters)) << shown;
}

TEST(ScoreboardFrames, SplasheyeSendsLongFiguresWhole)
{
    // The splasheye frame has no width cap: "104.3" loses its point in distanceDigits and goes out
    // as the four digits 1043.
    EXPECT_EQ(splasheyeFrame(distanceDigits("104.3")), QByteArray("\rC051043\n"));
    EXPECT_EQ(splasheyeFrame("342"), QByteArray("\rC05342\n"));
}

TEST(ComPortNames, DevicesByTheDocumentedRule)
{
    // An empty device string names the port as having no device, which overrides the built-in rule
    // for COM5.
    const ComPortDevices named{{"COM3", "/dev/pts/7"}, {"COM5", ""}};
    // A null device means no device may be returned. Off Windows, the rule puts COM1 to COM16 on
    // ttyUSB0 to ttyUSB15, COM17 on ttyACM0, and COM33 to COM64 on ttyS0 to ttyS31, with nothing
    // past COM64. Lowercase or bare names are not ports.
    const struct { const char *port; const char *device; } cases[] = {
        {"COM0", nullptr},          // no port
        {"COM3", "/dev/pts/7"},     // named by the installation
        {"COM5", nullptr},          // named as none
        {"", nullptr},
        {"com1", nullptr},
        {"COM", nullptr},
        {"/dev/ttyUSB0", nullptr},
#ifdef Q_OS_WIN
        {"COM1", "COM1"},
        {"COM40", "COM40"},
#else
        {"COM1", "/dev/ttyUSB0"},
        {"COM16", "/dev/ttyUSB15"},
        {"COM17", "/dev/ttyACM0"},
        {"COM33", "/dev/ttyS0"},
        {"COM64", "/dev/ttyS31"},
        {"COM65", nullptr},
#endif
    };
    for (const auto &c : cases) {
        const auto device = comPortDevice(QString::fromLatin1(c.port), named);
        // value_or("none") keeps a wrongly empty result readable in the failure message.
        if (!c.device) EXPECT_FALSE(device) << c.port;
        else EXPECT_EQ(device.value_or("none"), QString::fromLatin1(c.device)) << c.port;
    }
}

TEST(ComPortNames, PresentDevicesNameTheirPort)
{
    const ComPortDevices named{{"COM3", "/dev/pts/7"}};
    EXPECT_EQ(comPortNameForDevice("/dev/pts/7", named), "COM3");
    EXPECT_EQ(comPortNameForDevice("/dev/pts/8", named), "");
#ifndef Q_OS_WIN
    // The reverse mapping follows the same rule: /dev/ttyUSB1 is COM2, and /dev/ttyS0 is COM33.
    EXPECT_EQ(comPortNameForDevice("/dev/ttyUSB1", named), "COM2");
    EXPECT_EQ(comPortNameForDevice("/dev/ttyS0", named), "COM33");
    // By the rule, /dev/ttyUSB2 would be COM3. The installation has given COM3 to another device,
    // so no name is returned.
    EXPECT_EQ(comPortNameForDevice("/dev/ttyUSB2", named), "") << "COM3 is the named device's";
    // Round trip over the whole ruled range with no installation table: every port's device maps
    // back to that same port.
    for (int n = 1; n <= 64; ++n) {
        const QString port = QStringLiteral("COM%1").arg(n);
        EXPECT_EQ(comPortNameForDevice(comPortDevice(port, {}).value_or(""), {}), port);
    }
#endif
}

TEST(ComPortNames, InstallationNamesDevicesInTheSiteFileAndTheEnvironment)
{
    TempHome folder;
    TempHome::write(folder.path() + "/TolvaneSite.json",
                    R"({"comPorts": {"COM3": "/dev/serial/by-id/usb-board", "com4": "/dev/ttyS2", "COM5": 7}})");
    qputenv("TOLVANE_COM4", "/dev/pts/9");
    // This variable shares the TOLVANE_COM prefix but names no port, and the size check expects it
    // to be ignored.
    qputenv("TOLVANE_COMPASS", "not a port");
    const SiteSettings site = SiteSettings::load(folder.path());
    // The variables are cleared right after loading so that they cannot leak into other tests.
    qunsetenv("TOLVANE_COM4");
    qunsetenv("TOLVANE_COMPASS");
    EXPECT_EQ(site.comPorts.value("COM3"), "/dev/serial/by-id/usb-board");
    EXPECT_EQ(site.comPorts.value("COM4"), "/dev/pts/9") << "the environment wins";
    EXPECT_FALSE(site.comPorts.contains("COM5")) << "a device is a text";
    // Only COM3 from the file and COM4 from the environment remain.
    EXPECT_EQ(site.comPorts.size(), 2);
}
