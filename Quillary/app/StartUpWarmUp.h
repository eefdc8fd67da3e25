#pragma once

#include <future>
#include <vector>

namespace quillary::program {

// What the first panel waits for on the main thread at start, begun on the thread pool
// instead, so that it is ready, or nearly, when the main thread comes to it. Neither changes
// what the program does; a failure is met again, and reported, where the toolkit needs it.
class StartUpWarmUp {
public:
    // Starts reading the font configuration (its files and the font caches they name), which
    // the first text laid out needs. Make it first in main().
    StartUpWarmUp();
    // Waits for what is still running.
    ~StartUpWarmUp();

    StartUpWarmUp(const StartUpWarmUp&) = delete;
    StartUpWarmUp& operator=(const StartUpWarmUp&) = delete;

    // Starts connecting to the session bus, which the toolkit's accessibility bridge connects
    // to, synchronously, when the first widget changes. Call once the QApplication exists.
    void connectSessionBus();

    // Waits for what is still running. Both use the toolkit's state: call before the
    // QApplication goes.
    void wait();

private:
    template <class Work>
    void start(Work work);

    std::vector<std::future<void>> running_;
};

}  // namespace quillary::program
