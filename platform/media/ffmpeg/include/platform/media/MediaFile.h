#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <platform/values/Error.h>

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
// tags ("chapter"; with the chapter's start as time and its length as duration, where the file
// gives them as times). The path is a file's, relative to the working directory or absolute,
// whatever it looks like; only regular files are read, and a file that only names other files
// (a playlist, a list of files) is refused. Items load their values on the thread pool, from
// this read while the file stays as it was, else by reading it again. Throws MediaError naming
// the path when the file cannot be opened as media, or says it is "damaged or cut short" (an
// empty file, whatever its name, or one that holds less than its own sizes declare: tags it
// lost at the cut are never passed off as all it has; see the media README for which cuts are
// found), CancellationError when the calling task is cancelled meanwhile. Bytes of no format
// cannot be read as media, whatever the file's name says.
std::vector<std::shared_ptr<MetadataItem>> readMetadataItems(const std::filesystem::path& path);

}  // namespace platform
