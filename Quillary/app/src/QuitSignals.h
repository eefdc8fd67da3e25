#pragma once

#include <QSocketNotifier>
#include <memory>

namespace quillary::program {

// SIGTERM (a logout), SIGINT and SIGHUP end the program as its Quit does: the event loop ends
// and everything is taken down in order. The handler only writes a byte to a pipe; the event
// loop reads it. One per process, made after the application object.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quillary::program
