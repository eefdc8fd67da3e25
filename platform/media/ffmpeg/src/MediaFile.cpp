#include "platform/media/MediaFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <sys/stat.h>
#include <cstdlib>
#include <ctime>

#include <platform/tasks/Cancellation.h>
#include <platform/tasks/Spawn.h>

namespace platform {

namespace {

// Where a tag lives in the file.
enum class Place { format, stream, chapter };

struct Locator {
    Place place = Place::format;
    unsigned index = 0;  // of the stream or chapter
    std::string tag;
};

struct FormatContext {
    AVFormatContext* context = nullptr;
    ~FormatContext() { avformat_close_input(&context); }
};

// Opens the file as media, reading only what the container says of itself. Only regular files
// are opened, so a FIFO or device never blocks the reader.
void open(FormatContext& file, const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw MediaError(path.string() + ": not a readable regular file");
    }
    int status = avformat_open_input(&file.context, path.c_str(), nullptr, nullptr);
    if (status < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(status, reason, sizeof reason);
        throw MediaError(path.string() + ": cannot be read as media (" + reason + ")");
    }
}

const AVDictionary* tagsAt(const AVFormatContext* context, Place place, unsigned index) {
    switch (place) {
        case Place::format:
            return context->metadata;
        case Place::stream:
            return index < context->nb_streams ? context->streams[index]->metadata : nullptr;
        case Place::chapter:
            return index < context->nb_chapters ? context->chapters[index]->metadata : nullptr;
    }
    return nullptr;
}

// The keys that name the same thing whatever the container, under their common names.
std::optional<std::string> commonKeyFor(const std::string& tag) {
    static const std::map<std::string, std::string> common = {
        {"title", "title"},         {"artist", "artist"},
        {"album", "albumName"},     {"genre", "type"},
        {"comment", "description"}, {"copyright", "copyright"},
        {"publisher", "publisher"}, {"language", "language"},
        {"encoder", "software"},    {"creation_time", "creationDate"},
        {"date", "creationDate"},   {"composer", "creator"},
    };
    std::string lower;
    for (char c : tag) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    auto found = common.find(lower);
    if (found == common.end()) {
        return std::nullopt;
    }
    return found->second;
}

// A date written as ISO 8601 ("2024-05-06T07:08:09.000000Z", "2024-05-06"), read as UTC.
std::optional<Date> dateFrom(const std::string& text) {
    std::tm parts{};
    const char* rest = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parts);
    if (!rest) {
        parts = {};
        rest = strptime(text.c_str(), "%Y-%m-%d", &parts);
        if (!rest || *rest != '\0') {
            return std::nullopt;
        }
    }
    double fraction = 0;
    if (*rest == '.') {
        char* end = nullptr;
        fraction = std::strtod(rest, &end);
        rest = end;
    }
    if (*rest != '\0' && !(rest[0] == 'Z' && rest[1] == '\0')) {
        return std::nullopt;
    }
    return Date::fromTimeIntervalSince1970(static_cast<double>(timegm(&parts)) + fraction);
}

std::optional<double> numberFrom(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

class FileMetadataItem final : public MetadataItem {
public:
    FileMetadataItem(std::filesystem::path path, Locator locator, MediaTime time,
                     MediaTime duration)
        : path_(std::move(path)), locator_(std::move(locator)), time_(time), duration_(duration) {}

    std::optional<std::string> identifier() const override { return *keySpace() + "/" + *key(); }
    std::optional<std::string> dataType() const override { return "text"; }
    std::optional<std::string> key() const override {
        return locator_.place == Place::format
                   ? locator_.tag
                   : std::to_string(locator_.index) + "/" + locator_.tag;
    }
    std::optional<std::string> commonKey() const override { return commonKeyFor(locator_.tag); }
    std::optional<std::string> keySpace() const override {
        switch (locator_.place) {
            case Place::format:
                return "format";
            case Place::stream:
                return "stream";
            case Place::chapter:
                return "chapter";
        }
        return std::nullopt;
    }
    MediaTime time() const override { return time_; }
    MediaTime duration() const override { return duration_; }
    std::optional<Date> startDate() const override { return std::nullopt; }

    Task<Values> loadValues() const override {
        // The load is the caller's child: a caller cancelled already never starts it.
        checkCancellation();
        auto load = [path = path_, locator = locator_]() -> Task<Values> {
            checkCancellation();
            Values values = readValues(path, locator);
            checkCancellation();
            co_return values;
        };
        auto handle = spawn(std::move(load));
        auto cancelLoad = [handle]() mutable { handle.cancel(); };
        Task<Values> loaded = valueOf(handle);
        co_return co_await withCancellationHandler(std::move(loaded), std::move(cancelLoad));
    }

private:
    static Task<Values> valueOf(JoinHandle<Values> handle) { co_return co_await handle.value(); }

    // Reads the tag anew from the file: it may have changed or gone since it was listed.
    static Values readValues(const std::filesystem::path& path, const Locator& locator) {
        FormatContext file;
        open(file, path);
        const AVDictionaryEntry* entry =
            av_dict_get(tagsAt(file.context, locator.place, locator.index), locator.tag.c_str(),
                        nullptr, AV_DICT_MATCH_CASE);
        if (!entry) {
            throw MediaError(path.string() + ": the tag " + locator.tag + " is no longer there");
        }
        Values values;
        std::string text = entry->value;
        values.value = text;
        values.stringValue = text;
        values.numberValue = numberFrom(text);
        values.dateValue = dateFrom(text);
        return values;
    }

    std::filesystem::path path_;
    Locator locator_;
    MediaTime time_;
    MediaTime duration_;
};

void addTags(std::vector<std::shared_ptr<MetadataItem>>& items, const std::filesystem::path& path,
             const AVDictionary* tags, Place place, unsigned index, MediaTime time,
             MediaTime duration) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        items.push_back(std::make_shared<FileMetadataItem>(path, Locator{place, index, entry->key},
                                                           time, duration));
    }
}

MediaTime mediaTime(std::int64_t value, AVRational base) {
    // A chapter's time base is usually 1/1000 or 1/1000000000; anything that does not fit a
    // timescale is rescaled to milliseconds.
    if (base.num == 1 && base.den > 0) {
        return MediaTime::make(value, base.den);
    }
    return MediaTime::make(av_rescale_q(value, base, AVRational{1, 1000}), 1000);
}

}  // namespace

std::vector<std::shared_ptr<MetadataItem>> readMetadataItems(const std::filesystem::path& path) {
    FormatContext file;
    open(file, path);
    std::vector<std::shared_ptr<MetadataItem>> items;
    addTags(items, path, file.context->metadata, Place::format, 0, MediaTime::invalid(),
            MediaTime::invalid());
    for (unsigned i = 0; i < file.context->nb_streams; ++i) {
        addTags(items, path, file.context->streams[i]->metadata, Place::stream, i,
                MediaTime::invalid(), MediaTime::invalid());
    }
    for (unsigned i = 0; i < file.context->nb_chapters; ++i) {
        const AVChapter* chapter = file.context->chapters[i];
        addTags(items, path, chapter->metadata, Place::chapter, i,
                mediaTime(chapter->start, chapter->time_base),
                mediaTime(chapter->end - chapter->start, chapter->time_base));
    }
    return items;
}

}  // namespace platform
