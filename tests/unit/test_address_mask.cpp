#include "AddressMask.h"

#include <gtest/gtest.h>

using tolvane::maskedAddress;

TEST(AddressMask, PasswordsBecomeStarsAndNothingElseChanges)
{
    const struct { const char *address; const char *shown; } cases[] = {
        {"rtsp://admin:secret@192.168.1.64:554/live.sdp", "rtsp://admin:***@192.168.1.64:554/live.sdp"},
        {"rtsp://admin:p@ss:w0rd@cam.local/live?x=1", "rtsp://admin:***@cam.local/live?x=1"},
        {"rtsp://:secret@cam/live", "rtsp://:***@cam/live"},
        {"rtsp://admin@cam/live", "rtsp://admin@cam/live"},
        {"rtsp://192.168.1.64:554/live.sdp", "rtsp://192.168.1.64:554/live.sdp"},
        {"rtsp://cam/path/user:with@colon", "rtsp://cam/path/user:with@colon"},
        // Passwords typed with the characters that end a host part.
        {"rtsp://admin:Pa#1@cam/live", "rtsp://admin:***@cam/live"},
        {"rtsp://admin:pa/ss@cam/live", "rtsp://admin:***@cam/live"},
        {"rtsp://admin:a?b@c@cam:554/live", "rtsp://admin:***@cam:554/live"},
        {"rtsp://admin:two words@cam/live", "rtsp://admin:***@cam/live"},
        {"demo://jump?width=320", "demo://jump?width=320"},
        {"0", "0"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(maskedAddress(std::string_view(c.address)), c.shown) << c.address;
        EXPECT_EQ(maskedAddress(QString::fromUtf8(c.address)), QString::fromUtf8(c.shown)) << c.address;
    }
}
