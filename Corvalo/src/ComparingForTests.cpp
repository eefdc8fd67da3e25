#include "Corvalo/ComparingForTests.h"

#include <cerrno>
#include <fstream>
#include <iostream>
#include <mutex>
#include <system_error>

#include "platform/values/CharacterSet.h"
#include "platform/values/NSError.h"
#include "platform/values/UUID.h"
#include "platform/values/Utf8.h"

namespace corvalo::ComparingForTests {

namespace {

// The installed viewer: set once where a program assembles its services, read by whichever
// thread writes a comparison.
std::mutex viewerLock;
FileViewer installedViewer;

// A file-system failure as the platform's file errors report it: the Cocoa code for its
// cause and a sentence without the path.
[[noreturn]] void throwFileError(const std::error_code& error, bool reading) {
    std::int64_t code = reading ? 256 : 512;  // unknown read or write error
    std::string sentence = reading ? "The file couldn’t be opened." : "The file couldn’t be saved.";
    if (error == std::errc::file_exists) {
        code = 516;
        sentence = "The file couldn’t be saved because a file with the same name already exists.";
    } else if (error == std::errc::no_such_file_or_directory) {
        code = reading ? 260 : 4;
        sentence = "The file couldn’t be opened because it doesn’t exist.";
    } else if (error == std::errc::permission_denied ||
               error == std::errc::operation_not_permitted) {
        code = reading ? 257 : 513;
        sentence = "You don’t have permission to access the file.";
    } else if (error == std::errc::no_space_on_device) {
        code = 640;
        sentence = "The file couldn’t be saved because there isn’t enough space.";
    }
    throw platform::NSError("NSCocoaErrorDomain", code,
                            {{platform::NSError::localizedDescriptionKey, sentence},
                             {"NSUnderlyingError", error.message()}});
}

void writeBytes(const std::filesystem::path& path, const platform::Data& data) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (stream) {
        stream.write(reinterpret_cast<const char*>(data.data()),
                     static_cast<std::streamsize>(data.size()));
        stream.close();
    }
    if (!stream) {
        throwFileError(std::error_code(errno != 0 ? errno : EIO, std::generic_category()), false);
    }
}

std::filesystem::path fileSystemPath(const platform::URL& url) {
    try {
        return url.fileSystemPath();
    } catch (const std::invalid_argument&) {
        throw platform::NSError(
            "NSCocoaErrorDomain", 262,
            {{platform::NSError::localizedDescriptionKey,
              "The file couldn’t be opened because the specified URL type isn’t supported."}});
    }
}

// Writes or copies one side under `name` and the resource's extension; its path.
std::filesystem::path place(const Resource& resource, const std::filesystem::path& folder,
                            const std::string& name) {
    const std::string extension =
        resource.bytes() ? resource.bytes()->fileExtension : resource.file()->pathExtension();
    const std::filesystem::path target =
        folder / (extension.empty() ? name : name + "." + extension);
    if (const auto* bytes = resource.bytes()) {
        writeBytes(target, bytes->data);
        return target;
    }
    const std::filesystem::path source = fileSystemPath(*resource.file());
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(target))) {
        throwFileError(std::make_error_code(std::errc::file_exists), false);
    }
    std::filesystem::copy(source, target, std::filesystem::copy_options::recursive, error);
    if (error) {
        throwFileError(error, error == std::errc::no_such_file_or_directory);
    }
    return target;
}

}  // namespace

Resource Resource::text(std::string_view text) {
    return data(platform::Data::fromString(text), "txt");
}

Resource Resource::describingText(std::string_view description) {
    // White space of every script, line ends included, is skipped before each part.
    static const platform::CharacterSet skipped = platform::CharacterSet::whitespacesAndNewlines();
    static constexpr std::string_view separator = ", ";
    std::string laidOut;
    std::size_t at = 0;
    while (at < description.size()) {
        while (at < description.size()) {
            const auto next = platform::leadingCodePoint(description.substr(at));
            if (!next || !skipped.contains(next->codePoint)) {
                break;
            }
            at += next->length;
        }
        if (at == description.size()) {
            break;
        }
        const std::size_t end = std::min(description.find(separator, at), description.size());
        if (end > at) {
            laidOut += std::string(description.substr(at, end - at)) + ",\n";
        }
        at = end == description.size() ? end : end + separator.size();
    }
    return data(platform::Data::fromString(laidOut), "txt");
}

void setFileViewer(FileViewer viewer) {
    const std::lock_guard lock(viewerLock);
    installedViewer = std::move(viewer);
}

void writeForComparison(const Resource& expectation, const Resource& result,
                        const std::optional<platform::URL>& folder,
                        const std::optional<std::string>& context, bool reveal) {
    const platform::URL directory =
        folder ? *folder
               : platform::URL::fileURL(
                     std::filesystem::temp_directory_path() / platform::UUID().uuidString(),
                     platform::URL::DirectoryHint::isDirectory);
    const std::filesystem::path path = fileSystemPath(directory);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        throwFileError(error, false);
    }
    const std::filesystem::path expectationFile = place(expectation, path, "expectation");
    const std::filesystem::path resultFile = place(result, path, "result");
    if (context) {
        writeBytes(path / "context.txt", platform::Data::fromString(*context));
    }
    std::cout << "Comparing files in " << directory.description() << std::endl;
    if (reveal) {
        FileViewer viewer;
        {
            const std::lock_guard lock(viewerLock);
            viewer = installedViewer;
        }
        if (viewer) {
            viewer({expectationFile, resultFile});
        }
    }
}

}  // namespace corvalo::ComparingForTests
