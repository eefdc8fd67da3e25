#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <platform/base/Error.h>

#include "platform/media/MetadataItem.h"

namespace platform {

// A media file that cannot be opened or read as media.
class MediaError : public Error {
public:
    explicit MediaError(std::string message) : message_(std::move(message)) {}
    std::string description() const override { return message_; }

private:
    std::string message_;
};

// The metadata of a media file, read through FFmpeg's libavformat: the file's own tags (key
// space "format"), each stream's tags ("stream"; the key is "<index>/<tag>") and each chapter's
// tags ("chapter"; with the chapter's start as time and its length as duration). Items load
// their values by reading the file again on the thread pool. Throws MediaError naming the path
// when the file cannot be opened as media.
std::vector<std::shared_ptr<MetadataItem>> readMetadataItems(const std::filesystem::path& path);

}  // namespace platform
