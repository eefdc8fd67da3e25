#include "QuillaryUI/EventLoopBridge.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quillary::ui {
namespace {

// Runs what waits on the queue from the Qt loop of the main thread; safe from any thread.
void runPendingOnQtLoop(platform::MainExecutor* queue) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, [queue] { queue->runPending(); },
                                  Qt::QueuedConnection);
    }
}

}  // namespace

EventLoopBridge::EventLoopBridge(platform::MainExecutor& executor) : executor_(executor) {
    platform::MainExecutor* queue = &executor_;
    executor_.setWakeUpHandler([queue] { runPendingOnQtLoop(queue); });
    // What was posted before the handler was there.
    runPendingOnQtLoop(queue);
}

EventLoopBridge::~EventLoopBridge() { executor_.setWakeUpHandler({}); }

}  // namespace quillary::ui
