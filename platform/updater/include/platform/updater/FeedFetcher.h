#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Fetches an update feed, one transfer at a time. The updater holds it apart from itself so
// that the network library is loaded only when a check first runs: a program that stays
// resident all day and checks once a day, or never (automatic checks are off by default),
// should not keep that library in its memory. Main thread only, with a Qt event loop.
class FeedFetcher {
public:
    struct Reply {
        std::string body;
        // Empty when the transfer succeeded.
        std::string problem;
    };
    using Completion = std::function<void(Reply)>;

    virtual ~FeedFetcher() = default;

    // Fetches `url`, an address the caller has checked, and gives up when the reply grows
    // past `maximumSize` bytes or nothing moves for `timeout`; a redirect to a less safe
    // scheme is refused. The completion runs once, later, on the main thread, unless the
    // transfer is cancelled first. Starting a transfer while one runs cancels that one.
    virtual void fetch(const std::string& url, std::size_t maximumSize,
                       std::chrono::milliseconds timeout, Completion completion) = 0;
    // Stops the transfer under way, whose completion then never runs.
    virtual void cancel() = 0;
};

}  // namespace platform
