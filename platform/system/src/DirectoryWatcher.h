#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace platform {

// Watches one file name in a directory through inotify and calls onChange on its own thread
// whenever a file of that name is written, moved in, moved away or deleted. It watches the
// directory, not the file, so that atomic replacement by rename is seen. Destruction stops the
// thread and waits for a running onChange to return.
class DirectoryWatcher {
public:
    DirectoryWatcher(const std::filesystem::path& directory, std::string fileName,
                     std::function<void()> onChange);
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    bool isWatching() const { return thread_.joinable(); }

private:
    void run();

    std::string fileName_;
    std::function<void()> onChange_;
    int inotify_ = -1;
    int stop_ = -1;
    std::thread thread_;
};

}  // namespace platform
