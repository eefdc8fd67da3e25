#include "QuillaryUI/EventLoopBridge.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quillary::ui {
namespace {

// Runs the work on the Qt loop of the main thread; safe from any thread.
template <class Work>
void onQtLoop(Work work) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    }
}

}  // namespace

EventLoopBridge::EventLoopBridge(platform::MainExecutor& executor)
    : executor_(executor), runLoop_(platform::RunLoop::current()) {
    platform::MainExecutor* queue = &executor_;
    executor_.setWakeUpHandler([queue] { onQtLoop([queue] { queue->runPending(); }); });
    std::weak_ptr<platform::RunLoop> loop = runLoop_;
    runLoop_->setWakeUpHandler([loop] {
        onQtLoop([loop] {
            if (auto strong = loop.lock()) strong->runUntilIdle();
        });
    });
    // What was posted or signalled before the handlers were there.
    onQtLoop([queue] { queue->runPending(); });
    onQtLoop([loop] {
        if (auto strong = loop.lock()) strong->runUntilIdle();
    });
}

EventLoopBridge::~EventLoopBridge() {
    executor_.setWakeUpHandler({});
    runLoop_->setWakeUpHandler({});
}

}  // namespace quillary::ui
