#include "AddressMask.h"
#include "ConfigChoices.h"

#include <gtest/gtest.h>

using namespace tolvane;

TEST(ConfigChoices, RadioGroupsFallBackToTheLastChoice)
{
    EXPECT_EQ(colourChoice("red"), "red");
    EXPECT_EQ(colourChoice("black"), "black");
    EXPECT_EQ(colourChoice("yellow"), "yellow");
    for (const char *other : {"blue", "Red", "", "#00ea00", "green"}) EXPECT_EQ(colourChoice(other), kGreenColour) << other;
    for (int n : {1, 2, 3}) EXPECT_EQ(gridCountChoice(n), n);
    for (int n : {0, 4, 7, -1}) EXPECT_EQ(gridCountChoice(n), 4) << n;
    EXPECT_EQ(jumpMarkTypeChoice("circle"), "circle");
    EXPECT_EQ(jumpMarkTypeChoice("square"), "crosshair");
    EXPECT_EQ(disciplineChoice("sitski"), "sitski");
    EXPECT_EQ(disciplineChoice("slalom"), "barefoot");
    EXPECT_EQ(unitsChoice("meters"), "meters");
    EXPECT_EQ(unitsChoice("yards"), "feet");
}

TEST(ConfigChoices, ComPortPickersStepThroughThePresentPorts)
{
    const ComPortChoices two = comPortChoices({"COM12", "COM3"});
    EXPECT_EQ(two.numbers, (QList<int>{0, 3, 12}));
    EXPECT_EQ(two.names, (QStringList{"COM0", "COM3", "COM12"}));
    EXPECT_EQ(comPortIndex(two, "COM12"), 2);
    EXPECT_EQ(comPortIndex(two, "COM4"), 0); // absent: shown as none

    const ComPortChoices none = comPortChoices({});
    EXPECT_FALSE(none.anyPresent);
    EXPECT_EQ(none.numbers, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(comPortIndex(none, "COM4"), 0);

    // Names that are not COM ports, and COM0, are not ports.
    EXPECT_EQ(comPortChoices({"ttyUSB0", "COM0", "COMX"}).numbers.size(), 10);
}

TEST(ConfigChoices, ResolutionsAreSortedLargestFirstByNumber)
{
    EXPECT_EQ(sortResolutionsLargestFirst({"1280x720", "640x480", "1920x1080", "1280x1024", "odd"}),
              (QStringList{"1920x1080", "1280x1024", "1280x720", "640x480", "odd"}));
    int w = 0, h = 0;
    EXPECT_TRUE(splitResolution("1280x720", &w, &h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    for (const char *bad : {"1280", "1280x720x3", "x720", "axb", ""}) EXPECT_FALSE(splitResolution(bad, &w, &h)) << bad;
}

TEST(ConfigChoices, CameraKeyChangesOnlyWithTheCamera)
{
    ConfigRecord a = {{"isUSB", true}, {"usbCameraIndex", 0}, {"cameraIP", "rtsp://x/"}, {"frameWidth", 1280},
                      {"frameHeight", 720}, {"frameRate", 15}, {"pvr", false}};
    ConfigRecord b = a;
    b["pvr"] = true;
    b["cameraIP"] = "rtsp://y/"; // not in use while the camera is USB
    EXPECT_EQ(cameraKey(a), cameraKey(b));
    b["frameWidth"] = 1920;
    EXPECT_NE(cameraKey(a), cameraKey(b));
    ConfigRecord noSource = a;
    noSource.erase("isUSB"); // counts as USB
    EXPECT_EQ(cameraKey(a), cameraKey(noSource));
}

TEST(ConfigChoices, PasswordsInAddressesAreMasked)
{
    const std::pair<const char *, const char *> cases[] = {
        {"rtsp://admin:s3cr%40t@10.0.0.5:554/live.sdp", "rtsp://admin:***@10.0.0.5:554/live.sdp"},
        {"Could not connect to rtsp://u:p@host/a and rtsp://v:q@h2/b", "Could not connect to rtsp://u:***@host/a and rtsp://v:***@h2/b"},
        {"Input #0, rtsp, from 'rtsp://cam:pa:ss@1.2.3.4/x':", "Input #0, rtsp, from 'rtsp://cam:***@1.2.3.4/x':"},
        {"rtsp://user@host/x", "rtsp://user@host/x"},
        {"rtsp://10.0.0.5:554/live.sdp", "rtsp://10.0.0.5:554/live.sdp"},
        {"rtsp://admin:pa/ss word@cam/live: 401", "rtsp://admin:***@cam/live: 401"},
        {"'rtsp://a:Pa#1@cam/x'\nrtsp://b:c@d/y", "'rtsp://a:***@cam/x'\nrtsp://b:***@d/y"},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(maskUrlPasswords(in), out) << in;
}
