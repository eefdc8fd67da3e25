#pragma once

#include <future>
#include <thread>

namespace quillary::program {

// What the first panel waits for on the main thread at start, done beforehand on a thread of
// its own while the toolkit starts, so that it is ready, or nearly, when the main thread
// comes to it. Neither changes what the program does; a failure is met again, and reported,
// where the toolkit needs it. The thread ends once both are done: the program's thread pool
// is not started for them, as nothing else at start needs it and its idle workers would keep
// their memory for good.
class StartUpWarmUp {
public:
    // Starts reading the font configuration (its files and the font caches they name), which
    // the first text laid out needs. Make it first in main().
    StartUpWarmUp();
    // Waits for what is still running; the session bus is left alone if not asked for yet,
    // and the font configuration freed if the toolkit never started.
    ~StartUpWarmUp();

    StartUpWarmUp(const StartUpWarmUp&) = delete;
    StartUpWarmUp& operator=(const StartUpWarmUp&) = delete;

    // Has the session bus connected next, which the toolkit's accessibility bridge connects to,
    // synchronously, when the first widget changes. Call once the QApplication exists.
    void connectSessionBus();

    // Waits for what is still running. Both use the toolkit's state: call before the
    // QApplication goes.
    void wait();

private:
    void tellWhetherToConnect(bool connect);

    std::promise<bool> connect_;
    bool told_ = false;
    std::thread thread_;
};

}  // namespace quillary::program
