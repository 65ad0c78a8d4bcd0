// The end of a session from outside becomes one request to shut down, delivered on the event
// loop's thread; a second signal while the sequence runs changes nothing.
#include "ShutdownSignals.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace tolvane;

TEST(ShutdownSignals, EachSessionEndSignalAsksForTheShutdownOnce)
{
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        ShutdownSignals sessionEnd;
        ASSERT_TRUE(sessionEnd.installed()); // else raising the signal would end the test program
        QStringList reasons;
        QObject::connect(&sessionEnd, &ShutdownSignals::shutdownRequested,
                         [&](const QString &reason) { reasons << reason; });
        std::raise(number);
        std::raise(number);
        // Until the request has come, and a little longer for a second one that must not come.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool settled = false;
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            if (!reasons.isEmpty() && !settled) {
                settled = true;
                end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(reasons, QStringList{shutdownReasonText(number)});
    }
    // A second instance while one is installed takes nothing over.
    ShutdownSignals first;
    ShutdownSignals second;
    EXPECT_TRUE(first.installed());
    EXPECT_FALSE(second.installed());
}
