#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Lazarel/CommandLine.h"
#include "platform/values/Error.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/SyncWait.h"

// Waits for a process to end, then starts an application bundle again:
//   Lazarel --watch-pid <pid> --app <bundle>
// Exit status: 0 when the bundle was started (or help was asked for), 64 for a command line
// that cannot be used, 1 for any other failure, with the error on standard error.
int main(int argc, char** argv) {
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        const auto parsed = lazarel::parseCommandLine(arguments, std::cout, std::cerr);
        if (const int* status = std::get_if<int>(&parsed)) {
            return *status;
        }
        // The whole command runs as one task on the main thread, which drains the main queue
        // until the task has ended.
        const lazarel::Lazarel& command = std::get<lazarel::Lazarel>(parsed);
        platform::syncWait(command.run(), platform::MainExecutor::shared());
    } catch (...) {
        std::cerr << "Error: " << platform::describe(std::current_exception()) << std::endl;
        return 1;
    }
    return 0;
}
