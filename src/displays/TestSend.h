#pragma once
// A test figure through a driver of its own, which deletes itself once its clear has gone out (or
// at once when nothing was sent).
#include "displays/ComPortNames.h"

#include <QTimer>
#include <functional>

inline constexpr int kTestClearSeconds = 5;

template <class Driver>
void runTestSend(const tolvane::ComPortDevices &devices, const std::function<void(Driver &)> &send)
{
    auto *driver = new Driver(devices);
    send(*driver);
    if (!driver->clearPending()) {
        driver->deleteLater();
        return;
    }
    // The clear falls due after kTestClearSeconds and closes the port a moment later.
    QTimer::singleShot((kTestClearSeconds + 1) * 1000, driver, &QObject::deleteLater);
}
