#include "ConfigStore.h"
#include "ConsoleHeard.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDirIterator>

using namespace tolvane;

namespace {

const QString kCamera = QStringLiteral("rtsp://192.168.1.64:554/live.sdp");

struct ConfigStoreTest : ::testing::Test {
    TempHome home;
    DataPaths paths{home.path()};

    ConfigLoad start() { return getConfigData(paths, kCamera); }
    QByteArray configText() const { return TempHome::read(paths.configFile()); }
    std::vector<std::string> keysOf(const ConfigRecord &r) const
    {
        std::vector<std::string> keys;
        for (const auto &[k, v] : r.items()) keys.push_back(k);
        return keys;
    }
    QStringList tree() const
    {
        QStringList entries;
        QDirIterator it(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) entries << QDir(home.path()).relativeFilePath(it.next());
        entries.sort();
        return entries;
    }
};

} // namespace

TEST_F(ConfigStoreTest, FirstStartCreatesExactlyTheDataFolderContents)
{
    const ConfigLoad load = start();
    EXPECT_TRUE(load.usedDefaults);
    EXPECT_TRUE(load.error.isEmpty());
    EXPECT_EQ(tree(), QStringList({"Documents", "Documents/Tolvane", "Documents/Tolvane/Grids",
                                   "Documents/Tolvane/Grids/Demo Grid.json", "Documents/Tolvane/PVR",
                                   "Documents/Tolvane/Saved Captures", "Documents/Tolvane/Saved Frames",
                                   "Documents/Tolvane/Tolvane Master Names List.txt",
                                   "Documents/Tolvane/TolvaneConfig.json"}));
    EXPECT_TRUE(TempHome::read(paths.namesFile()).isEmpty());

    const QString d = home.data();
    const QByteArray expected =
        "{\"numGrids\": 1, \"jumpMarkColor\": \"red\", \"gridMarkColor\": \"red\", \"homoGridColor\": \"red\", "
        "\"jumpMarkType\": \"crosshair\", \"saveFrames\": true, \"askSaveFrames\": true, "
        "\"saveDirectoryFrames\": \"" + (d + "/Saved Frames").toUtf8() + "\", \"saveCaps\": true, "
        "\"askSaveCaps\": true, \"saveDirectoryCaps\": \"" + (d + "/Saved Captures").toUtf8() + "\", "
        "\"gridsDirectory\": \"" + (d + "/Grids").toUtf8() + "\", \"pvr\": false, "
        "\"pvrDirectory\": \"" + (d + "/PVR").toUtf8() + "\", \"isUSB\": true, \"usbCameraIndex\": 0, "
        "\"cameraIP\": \"rtsp://192.168.1.64:554/live.sdp\", \"cameraList\": [], \"frameRate\": 15, "
        "\"capLength\": 5, \"discipline\": \"waterski\", "
        "\"gridFileName1\": \"" + (d + "/Grids/Demo Grid.json").toUtf8() + "\", \"gridFileName2\": \"\", "
        "\"gridFileName3\": \"\", \"gridFileName4\": \"\", \"gridDescription1\": \"Not a Real Grid\", "
        "\"gridDescription2\": \"\", \"gridDescription3\": \"\", \"gridDescription4\": \"\", "
        "\"gridCurrent\": 1, \"afterRecordDelay\": 5, \"notifyExceed3\": true, "
        "\"isBoatDisplayEnabled\": false, \"isSplasheyeDisplayEnabled\": false, "
        "\"boatDisplayComPort\": \"COM0\", \"splasheyeDisplayComPort\": \"COM0\", "
        "\"comPortDisplayUnits\": \"meters\", \"comPortDisplayTimeout\": 30, \"freeStorage\": 75, "
        "\"frameWidth\": 1280, \"frameHeight\": 720, \"captureDuration\": 30.0}";
    EXPECT_EQ(configText(), expected);
    EXPECT_EQ(load.record.size(), 42u);
    EXPECT_EQ(keysOf(load.record).size(), static_cast<std::size_t>(configKeys().size()));
}

TEST_F(ConfigStoreTest, DemonstrationGridIsWrittenInTheGridFileForm)
{
    start();
    const QString grid = home.file("Grids/Demo Grid.json");
    const QByteArray expected =
        "{\"gridNum\": 1, \"gridDescription\": \"Not a Real Grid\", \"gridFileName\": \"" + grid.toUtf8() +
        "\", \"gridCoordinates\": {\"screenUL\": [219, 123], \"screenUR\": [1248, 123], \"screenLL\": [50, 803], "
        "\"screenLR\": [1430, 803], \"screenCk\": [740, 803], \"surveyUL\": [100.0, 15.0], \"surveyUR\": [0.0, 15.0], "
        "\"surveyLL\": [100.0, -10.0], \"surveyLR\": [0.0, -10.0], \"surveyCk\": [50.0, -10.0], "
        "\"surveyRp\": [0.0, 0.0], \"surveyCm\": [0.0, 0.0, 0.0]}, "
        "\"img2grd\": [125.848, -0.1036, 0.0277, 3.25e-19, 0.000535, 21.463, 3.47e-18, -0.0445]}";
    EXPECT_EQ(TempHome::read(grid), expected);
}

TEST_F(ConfigStoreTest, RepairKeepsOrderAppendsMissingDropsUnknownAndForcesRates)
{
    // A usable file: keys out of table order, an unknown key, captureDuration and discipline missing,
    // and values of the operator's that must survive.
    TempHome::write(paths.configFile(),
                    R"({"frameRate": 30, "zzUnknown": 1, "numGrids": 3, "capLength": 8, "cameraIP": "rtsp://x/\u00e9",
                        "gridCurrent": 2, "saveFrames": false})");
    const ConfigLoad load = start();
    EXPECT_FALSE(load.usedDefaults);
    const auto keys = keysOf(load.record);
    ASSERT_EQ(keys.size(), 42u);
    const std::vector<std::string> head = {"frameRate", "numGrids", "capLength", "cameraIP", "gridCurrent", "saveFrames"};
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 6), head);
    EXPECT_EQ(keys[6], "jumpMarkColor");   // first missing key in table order
    EXPECT_EQ(keys.back(), "captureDuration");
    EXPECT_FALSE(load.record.contains("zzUnknown"));
    EXPECT_EQ(load.record["frameRate"], 15);
    EXPECT_EQ(load.record["capLength"], 5);
    EXPECT_EQ(load.record["numGrids"], 3);
    EXPECT_EQ(load.record["saveFrames"], false);

    const QByteArray text = configText();
    EXPECT_TRUE(text.startsWith(R"({"frameRate": 15, "numGrids": 3, "capLength": 5, "cameraIP": "rtsp://x/\u00e9", )"));
    EXPECT_TRUE(text.endsWith(R"("frameHeight": 720, "captureDuration": 30.0})"));
    EXPECT_FALSE(text.contains("zzUnknown"));

    // A start from a usable file creates no folders and no demonstration grid.
    EXPECT_FALSE(QFileInfo::exists(home.file("Grids")));
    EXPECT_FALSE(QFileInfo::exists(home.file("Saved Frames")));

    // The repaired file is stable: a second start writes the same bytes.
    start();
    EXPECT_EQ(configText(), text);
}

TEST_F(ConfigStoreTest, UsableFileNamingMissingFoldersCreatesNone)
{
    TempHome::write(paths.configFile(), R"({"gridsDirectory": "/nowhere/Grids", "saveDirectoryCaps": "/nowhere/Caps"})");
    start();
    EXPECT_FALSE(QFileInfo::exists("/nowhere"));
    EXPECT_EQ(tree(), QStringList({"Documents", "Documents/Tolvane", "Documents/Tolvane/Tolvane Master Names List.txt",
                                   "Documents/Tolvane/TolvaneConfig.json"}));
}

TEST_F(ConfigStoreTest, UnusableFileIsKeptAsideAndReplacedByDefaults)
{
    const struct { const char *what; QByteArray bytes; } cases[] = {
        {"not JSON", "{\"numGrids\": 3, \"gridCurrent\": "},
        {"not an object", "[1, 2, 3]"},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        TempHome fresh;
        DataPaths p(fresh.path());
        TempHome::write(p.configFile(), c.bytes);
        TempHome::write(fresh.file("Grids/Demo Grid.json"), "operator's own edit");
        const ConfigLoad load = getConfigData(p, kCamera);
        EXPECT_TRUE(load.usedDefaults) << c.what;
        EXPECT_EQ(load.record, defaultConfig(p, kCamera)) << c.what;
        ASSERT_FALSE(load.keptAsidePath.isEmpty()) << c.what;
        EXPECT_EQ(TempHome::read(load.keptAsidePath), c.bytes) << c.what;
        EXPECT_TRUE(QFileInfo(load.keptAsidePath).fileName().startsWith("TolvaneConfig-unreadable-")) << c.what;
        EXPECT_TRUE(TempHome::read(fresh.file("Grids/Demo Grid.json")).startsWith("{\"gridNum\": 1")) << c.what;
        EXPECT_TRUE(QFileInfo(fresh.file("PVR")).isDir()) << c.what;
    }
}

TEST_F(ConfigStoreTest, ExistingNamesFileIsLeftAlone)
{
    TempHome::write(paths.namesFile(), "Ann Smith\n");
    start();
    EXPECT_EQ(TempHome::read(paths.namesFile()), "Ann Smith\n");
}

TEST_F(ConfigStoreTest, SaveReplacesTheWholeFileAndLeavesNoTemporary)
{
    start();
    ConfigRecord r = defaultConfig(paths, kCamera);
    r["gridDescription2"] = "North course \u2014 2026";
    ASSERT_TRUE(saveConfig(r, paths.configFile()));
    ConfigRecord back;
    ASSERT_TRUE(readConfigFile(paths.configFile(), &back));
    EXPECT_EQ(back, r);
    EXPECT_EQ(QDir(home.data()).entryList({"*.json*"}, QDir::Files), QStringList({"TolvaneConfig.json"}));
}

TEST_F(ConfigStoreTest, SaveIntoMissingFolderReportsWhy)
{
    QString error;
    EXPECT_FALSE(saveConfig(ConfigRecord::object(), home.file("missing/TolvaneConfig.json"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ConfigReads, WrongTypesFallBack)
{
    ConfigRecord r = ConfigRecord::parse(R"({"a": "7", "b": 7, "c": 2.9, "d": "yes", "e": true, "f": 3})");
    EXPECT_EQ(configInt(r, "a", 1), 1);
    EXPECT_EQ(configInt(r, "b", 1), 7);
    EXPECT_EQ(configInt(r, "c", 1), 2);
    EXPECT_EQ(configInt(r, "missing", 4), 4);
    EXPECT_EQ(configBool(r, "d", false), false);
    EXPECT_EQ(configBool(r, "e", false), true);
    EXPECT_EQ(configString(r, "f", "x"), "x");
    EXPECT_EQ(configString(r, "a"), "7");
    EXPECT_DOUBLE_EQ(configDouble(r, "b", 0), 7.0);
}

TEST_F(ConfigStoreTest, OutOfRangeNumbersGiveTheirDefaultsAndGoodOnesStay)
{
    TempHome::write(paths.configFile(),
                    R"({"frameWidth": 1e10, "frameHeight": -1e10, "captureDuration": "NaN", "numGrids": 1e300,
                        "usbCameraIndex": 2.5, "afterRecordDelay": 7, "gridCurrent": 3, "comPortDisplayTimeout": 0})");
    const ConfigLoad load = start();
    EXPECT_FALSE(load.usedDefaults);
    const struct {
        const char *key;
        ConfigRecord expected;
    } cases[] = {
        {"frameWidth", 1280}, {"frameHeight", 720}, {"captureDuration", 30.0}, {"numGrids", 1},
        {"usbCameraIndex", 0}, {"afterRecordDelay", 7}, {"gridCurrent", 3}, {"comPortDisplayTimeout", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(load.record[c.key], c.expected) << c.key;
    // The repaired values are what the file holds now.
    ConfigRecord written;
    ASSERT_TRUE(readConfigFile(paths.configFile(), &written));
    for (const auto &c : cases) EXPECT_EQ(written[c.key], c.expected) << c.key;
}

TEST(ConfigReads, NumbersNoIntHoldsFallBack)
{
    const ConfigRecord r = ConfigRecord::parse(R"({"big": 1e10, "small": -1e10, "huge": 1e300, "ok": -5})");
    EXPECT_EQ(configInt(r, "big", 3), 3);
    EXPECT_EQ(configInt(r, "small", 3), 3);
    EXPECT_EQ(configInt(r, "huge", 3), 3);
    EXPECT_EQ(configInt(r, "ok", 3), -5);
    EXPECT_DOUBLE_EQ(configDouble(r, "huge", 2.0), 1e300);
    EXPECT_DOUBLE_EQ(configDouble(r, "big", 2.0), 1e10);
}

TEST_F(ConfigStoreTest, OversizedFileIsKeptAsideAndLongCameraListIsCut)
{
    // A valid file of well over a megabyte (a camera list of 20,000 entries) is not read: it is kept
    // aside and the defaults are in use, as for a file that cannot be read.
    const auto cameraList = [](int count) {
        ConfigRecord list = ConfigRecord::array();
        for (int i = 0; i < count; ++i)
            list.push_back({{"name", "Camera " + std::to_string(i)}, {"url", "rtsp://10.0.0.1:554/cam" + std::to_string(i)},
                            {"type", "ip"}});
        return list;
    };
    {
        ConfigRecord big = defaultConfig(paths, kCamera);
        big["cameraList"] = cameraList(20000);
        big["numGrids"] = 3;
        const QByteArray bytes = QByteArray::fromStdString(writeJson(big));
        ASSERT_GT(bytes.size(), 1 << 20);
        TempHome::write(paths.configFile(), bytes);
        const ConfigLoad load = start();
        EXPECT_TRUE(load.usedDefaults);
        EXPECT_TRUE(load.record == defaultConfig(paths, kCamera)); // (a megabyte is not printed)
        ASSERT_FALSE(load.keptAsidePath.isEmpty());
        EXPECT_TRUE(TempHome::read(load.keptAsidePath) == bytes);
        ConfigRecord after;
        EXPECT_FALSE(readConfigFile(load.keptAsidePath, &after)); // read back after the dialog: refused too
    }
    // Under the size limit, a list of more cameras than anyone keeps is cut to its first 1000.
    ConfigRecord longList = defaultConfig(paths, kCamera);
    longList["cameraList"] = cameraList(1500);
    longList["numGrids"] = 3;
    const QByteArray bytes = QByteArray::fromStdString(writeJson(longList));
    ASSERT_LT(bytes.size(), 1 << 20);
    TempHome::write(paths.configFile(), bytes);
    QStringList console;
    ConfigLoad load;
    {
        const ConsoleHeard heard;
        load = start();
        console = heard.lines();
    }
    EXPECT_EQ(console.filter("1000").size(), 1) << console.join('\n').toStdString();
    EXPECT_FALSE(load.usedDefaults);
    EXPECT_EQ(load.record["numGrids"], 3);
    ASSERT_EQ(load.record["cameraList"].size(), 1000u);
    EXPECT_EQ(load.record["cameraList"][999], longList["cameraList"][999]);
    ConfigRecord written;
    ASSERT_TRUE(readConfigFile(paths.configFile(), &written));
    EXPECT_EQ(written["cameraList"].size(), 1000u);
}
