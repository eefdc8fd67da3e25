// The loadable module around the Qt Network fetcher, shipped in the application's bundle.
#include "platform/updater/NetworkFeedFetcher.h"

extern "C" __attribute__((visibility("default"))) platform::FeedFetcher*
quillary_make_feed_fetcher() {
    return platform::makeNetworkFeedFetcher().release();
}
