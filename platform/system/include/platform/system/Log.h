#pragma once

#include <functional>
#include <string_view>

namespace platform {

// How much a log line matters. Debug lines say what a library we drive had to say on its own
// (a demuxer's complaint about a damaged file): worth keeping for whoever looks into a fault,
// never worth a user's attention.
enum class LogLevel { debug, info, warning, error };

// Receives every line of the log, on whichever thread logs it, possibly on several at once.
using LogHandler = std::function<void(LogLevel level, std::string_view source,
                                      std::string_view message)>;

// The system's own log. Without a handler, warnings and errors go to standard error as
// "<source>: <message>" and lower levels are dropped. Callable from any thread.
void log(LogLevel level, std::string_view source, std::string_view message);

// Sends every line to `handler` from now on (an empty one restores the default) and returns
// the handler it replaces. A line being handled on another thread may still reach the old one.
LogHandler setLogHandler(LogHandler handler);

}  // namespace platform
