/*
 * Makes a fetcher factory that, each time it is called, loads a shared module with dlopen, looks
 * up the entry function, and takes ownership of the fetcher that function returns. A module that
 * fails to load, or one without the entry, makes the factory throw FeedFetcherUnavailable, giving
 * dlerror's text or the module path.
 */
#include <dlfcn.h>

#include "platform/updater/FeedFetcherModule.h"

namespace platform {

FeedFetcherFactory feedFetcherFromModule(std::filesystem::path module) {
    return [module = std::move(module)]() -> std::unique_ptr<FeedFetcher> {
        // Loading a module already loaded gives the same handle; it is never closed.
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            throw FeedFetcherUnavailable("the network component could not be loaded: " +
                                         std::string(reason ? reason : module.string()));
        }
        using Entry = FeedFetcher* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle, feedFetcherModuleEntry));
        if (!entry) {
            throw FeedFetcherUnavailable("the network component " + module.string() +
                                         " has no " + feedFetcherModuleEntry);
        }
        return std::unique_ptr<FeedFetcher>(entry());
    };
}

}  // namespace platform
