#pragma once

#include <memory>

#include "platform/updater/FeedFetcher.h"

namespace platform {

// A feed fetcher on Qt Network. The program loads it from its bundle's module (see
// feedFetcherFromModule); tests link it.
std::unique_ptr<FeedFetcher> makeNetworkFeedFetcher();

}  // namespace platform
