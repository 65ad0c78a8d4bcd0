#pragma once
// Runs a slow step (FFmpeg, waiting for a file to close) on a thread of its own while the GUI thread
// keeps painting and ticking: the window under `cover` shows the waiting spinner and takes no input
// until the step is done, so the operator cannot start anything that the step would race with.
#include "WaitingSpinner.h"
#include "platform/ThreadName.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <thread>
#include <type_traits>

template <class Step>
auto waitOffGuiThread(QWidget *cover, Step &&step) -> std::invoke_result_t<Step>
{
    using Result = std::invoke_result_t<Step>;
    QEventLoop loop;
    QPointer<QtWaitingSpinner> spinner = new QtWaitingSpinner(cover, true, true);
    spinner->start();
    std::optional<Result> result;
    std::thread worker([&] {
        tolvane::setCurrentThreadName("tv-slow-step");
        result.emplace(step());
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (spinner) {
        spinner->stop();
        spinner->deleteLater();
    }
    return std::move(*result);
}
