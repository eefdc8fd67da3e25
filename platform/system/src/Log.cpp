#include "platform/system/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// The handler is process-wide, as the log is: a library that logs from its own threads reaches
// it without being handed anything.
std::mutex handlerLock;
std::shared_ptr<const LogHandler> currentHandler;

}  // namespace

void log(LogLevel level, std::string_view source, std::string_view message) {
    std::shared_ptr<const LogHandler> handler;
    {
        std::lock_guard lock(handlerLock);
        handler = currentHandler;
    }
    if (handler) {
        (*handler)(level, source, message);
        return;
    }
    if (level >= LogLevel::warning) {
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(source.size()), source.data(),
                     static_cast<int>(message.size()), message.data());
    }
}

LogHandler setLogHandler(LogHandler handler) {
    auto replacement = handler ? std::make_shared<const LogHandler>(std::move(handler)) : nullptr;
    std::lock_guard lock(handlerLock);
    std::shared_ptr<const LogHandler> previous = std::exchange(currentHandler, replacement);
    return previous ? *previous : LogHandler{};
}

}  // namespace platform
