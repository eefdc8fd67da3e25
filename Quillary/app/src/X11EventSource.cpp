#include "X11EventSource.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

namespace quillary::program {

X11EventSource::X11EventSource(std::shared_ptr<platform::X11Connection> connection)
    : connection_(std::move(connection)),
      notifier_(connection_->fileDescriptor(), QSocketNotifier::Read) {
    std::weak_ptr<platform::X11Connection> weak = connection_;
    auto dispatch = [weak] {
        if (auto connection = weak.lock()) connection->dispatchPending();
    };
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this, dispatch] {
        dispatch();
        // A broken connection stays readable: listening on would spin.
        if (connection_->hasError()) notifier_.setEnabled(false);
    });
    connection_->setWakeUpHandler([dispatch] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), dispatch, Qt::QueuedConnection);
    });
    // A synchronous request anywhere in the program takes the events the server sent before
    // its reply off the socket, into memory, where the socket no longer announces them: before
    // the loop waits, they are taken for dispatch, whoever made the request.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &notifier_, [weak] {
                         if (auto connection = weak.lock()) connection->collectQueuedEvents();
                     });
    // Whatever arrived while the program was being built.
    QMetaObject::invokeMethod(QCoreApplication::instance(), dispatch, Qt::QueuedConnection);
}

X11EventSource::~X11EventSource() { connection_->setWakeUpHandler({}); }

}  // namespace quillary::program
