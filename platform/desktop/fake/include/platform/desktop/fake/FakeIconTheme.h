#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop/IconTheme.h"

namespace platform {

// An icon theme with one file for each name a test gives, whatever the size asked for.
class FakeIconTheme final : public IconTheme {
public:
    void add(const std::string& name, std::filesystem::path file) {
        std::lock_guard lock(mutex_);
        files_[name] = std::move(file);
    }

    std::optional<std::filesystem::path> find(const std::string& name, int) const override {
        std::lock_guard lock(mutex_);
        const auto found = files_.find(name);
        if (found == files_.end()) return std::nullopt;
        return found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::filesystem::path> files_;
};

}  // namespace platform
