#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/updater/FeedFetcher.h"
#include "platform/values/Error.h"

namespace platform {

// Makes the fetcher when the first check needs it; throws platform::Error when it cannot.
using FeedFetcherFactory = std::function<std::unique_ptr<FeedFetcher>()>;

// The fetcher could not be made.
class FeedFetcherUnavailable final : public Error {
public:
    explicit FeedFetcherUnavailable(std::string reason) : reason_(std::move(reason)) {}
    std::string description() const override { return reason_; }

private:
    std::string reason_;
};

// The fetcher of a loadable module exporting feedFetcherModuleEntry, loaded at the first
// call and kept loaded for the rest of the run (objects it made may still be alive).
FeedFetcherFactory feedFetcherFromModule(std::filesystem::path module);

// The name of the function such a module exports: it takes nothing and returns a new
// FeedFetcher that the caller owns.
inline constexpr const char* feedFetcherModuleEntry = "quillary_make_feed_fetcher";

}  // namespace platform
