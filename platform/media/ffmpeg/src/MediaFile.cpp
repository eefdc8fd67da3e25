#include "platform/media/MediaFile.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>

#include <platform/tasks/Cancellation.h>
#include <platform/tasks/Spawn.h>

#include "OpenedMedia.h"

namespace platform {

namespace {

// Where a tag lives in the file.
enum class Place { format, stream, chapter };

struct Locator {
    Place place = Place::format;
    unsigned index = 0;  // of the stream or chapter
    std::string tag;

    friend bool operator==(const Locator&, const Locator&) = default;
};

struct Tag {
    Locator locator;
    std::string text;
    MediaTime time;
    MediaTime duration;
};

// Everything one read of the file gave, with the version of the file it came from.
struct Snapshot {
    FileIdentity identity;
    std::vector<Tag> tags;
};

// libavformat's markers for "no time" and for an end without bound: none is a time.
bool isTimestamp(std::int64_t value) {
    return value != AV_NOPTS_VALUE && value != std::numeric_limits<std::int64_t>::max() &&
           value != -std::numeric_limits<std::int64_t>::max();
}

bool isTimeBase(AVRational base) { return base.num > 0 && base.den > 0; }

// value × base, exactly, or invalid when there is no such time or it does not fit.
MediaTime mediaTime(std::int64_t value, AVRational base) {
    std::int64_t scaled = 0;
    if (!isTimestamp(value) || !isTimeBase(base) ||
        __builtin_mul_overflow(value, std::int64_t{base.num}, &scaled) || !isTimestamp(scaled)) {
        return MediaTime::invalid();
    }
    return MediaTime::make(scaled, base.den);
}

// The timestamp in another time base, rounded to the nearest; none when it does not fit.
std::optional<std::int64_t> rescale(std::int64_t value, AVRational from, AVRational to) {
    if (!isTimestamp(value) || !isTimeBase(from) || !isTimeBase(to)) return std::nullopt;
    const __int128 numerator = static_cast<__int128>(value) * from.num * to.den;
    const __int128 denominator = static_cast<__int128>(from.den) * to.num;
    __int128 result = numerator / denominator;
    const __int128 remainder = numerator % denominator;
    if (2 * (remainder < 0 ? -remainder : remainder) >= denominator) result += numerator < 0 ? -1 : 1;
    if (result > std::numeric_limits<std::int64_t>::max() ||
        result < std::numeric_limits<std::int64_t>::min() ||
        !isTimestamp(static_cast<std::int64_t>(result))) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(result);
}

// Where a chapter ends, in its own time base. A chapter may leave its end out (Matroska allows
// it); it then ends where the next chapter starts, or else with the file, as libavformat
// reckons when it reads a whole file. None when neither is known.
std::optional<std::int64_t> chapterEnd(const AVFormatContext& file, unsigned index) {
    const AVChapter& chapter = *file.chapters[index];
    if (chapter.end != AV_NOPTS_VALUE) {
        return isTimestamp(chapter.end) ? std::optional(chapter.end) : std::nullopt;
    }
    if (!isTimestamp(chapter.start)) return std::nullopt;
    std::optional<std::int64_t> end;
    auto consider = [&](std::optional<std::int64_t> candidate) {
        if (candidate && *candidate > chapter.start && (!end || *candidate < *end)) end = candidate;
    };
    for (unsigned other = 0; other < file.nb_chapters; ++other) {
        if (other != index) {
            consider(rescale(file.chapters[other]->start, file.chapters[other]->time_base,
                             chapter.time_base));
        }
    }
    std::int64_t fileEnd = 0;
    if (isTimestamp(file.duration) && file.duration > 0 &&
        !__builtin_add_overflow(file.duration, isTimestamp(file.start_time) ? file.start_time : 0,
                                &fileEnd)) {
        consider(rescale(fileEnd, AV_TIME_BASE_Q, chapter.time_base));
    }
    return end;
}

MediaTime chapterDuration(const AVFormatContext& file, unsigned index) {
    const AVChapter& chapter = *file.chapters[index];
    const std::optional<std::int64_t> end = chapterEnd(file, index);
    std::int64_t length = 0;
    if (!end || !isTimestamp(chapter.start) ||
        __builtin_sub_overflow(*end, chapter.start, &length) || length < 0) {
        return MediaTime::invalid();
    }
    return mediaTime(length, chapter.time_base);
}

void addTags(Snapshot& snapshot, const AVDictionary* tags, Place place, unsigned index,
             MediaTime time, MediaTime duration) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        snapshot.tags.push_back(Tag{Locator{place, index, entry->key}, entry->value, time, duration});
    }
}

Snapshot read(const std::filesystem::path& shown, const std::filesystem::path& absolute) {
    OpenedMedia media(shown, absolute);
    const AVFormatContext& file = media.context();
    Snapshot snapshot{media.identity(), {}};
    addTags(snapshot, file.metadata, Place::format, 0, MediaTime::invalid(), MediaTime::invalid());
    for (unsigned i = 0; i < file.nb_streams; ++i) {
        addTags(snapshot, file.streams[i]->metadata, Place::stream, i, MediaTime::invalid(),
                MediaTime::invalid());
    }
    for (unsigned i = 0; i < file.nb_chapters; ++i) {
        const AVChapter& chapter = *file.chapters[i];
        addTags(snapshot, chapter.metadata, Place::chapter, i,
                mediaTime(chapter.start, chapter.time_base), chapterDuration(file, i));
    }
    return snapshot;
}

// The file that the items of one listing come from, with the last read of it. A load takes
// its values from that read while the file stays the same version, so describing every item
// of a file costs one read of it, not one per item; a file changed or replaced since is read
// again.
class MediaSource {
public:
    MediaSource(std::filesystem::path shown, std::filesystem::path absolute,
                std::shared_ptr<const Snapshot> snapshot)
        : shown_(std::move(shown)), absolute_(std::move(absolute)), last_(std::move(snapshot)) {}

    const std::filesystem::path& shownPath() const { return shown_; }

    std::shared_ptr<const Snapshot> current() {
        struct stat info {};
        if (::stat(absolute_.c_str(), &info) != 0) {
            throw MediaError(shown_.string() + ": no longer there");
        }
        {
            std::lock_guard lock(lock_);
            if (S_ISREG(info.st_mode) && last_->identity == FileIdentity::of(info)) return last_;
        }
        auto fresh = std::make_shared<const Snapshot>(read(shown_, absolute_));
        std::lock_guard lock(lock_);
        last_ = fresh;
        return fresh;
    }

private:
    const std::filesystem::path shown_;
    const std::filesystem::path absolute_;
    std::mutex lock_;
    std::shared_ptr<const Snapshot> last_;
};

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
    FileMetadataItem(std::shared_ptr<MediaSource> source, Locator locator, MediaTime time,
                     MediaTime duration)
        : source_(std::move(source)), locator_(std::move(locator)), time_(time),
          duration_(duration) {}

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
        auto load = [source = source_, locator = locator_]() -> Task<Values> {
            checkCancellation();
            Values values = valuesOf(*source, locator);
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

    // The tag as the file holds it now: it may have changed or gone since it was listed.
    static Values valuesOf(MediaSource& source, const Locator& locator) {
        const std::shared_ptr<const Snapshot> snapshot = source.current();
        for (const Tag& tag : snapshot->tags) {
            if (tag.locator == locator) {
                Values values;
                values.value = tag.text;
                values.stringValue = tag.text;
                values.numberValue = numberFrom(tag.text);
                values.dateValue = dateFrom(tag.text);
                return values;
            }
        }
        throw MediaError(source.shownPath().string() + ": the tag " + locator.tag +
                         " is no longer there");
    }

    std::shared_ptr<MediaSource> source_;
    Locator locator_;
    MediaTime time_;
    MediaTime duration_;
};

}  // namespace

std::vector<std::shared_ptr<MetadataItem>> readMetadataItems(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = path.empty() ? path : std::filesystem::absolute(path, error);
    if (absolute.empty() || error) {
        throw MediaError(path.string() + ": not a readable regular file");
    }
    auto snapshot = std::make_shared<const Snapshot>(read(path, absolute));
    auto source = std::make_shared<MediaSource>(path, std::move(absolute), snapshot);
    std::vector<std::shared_ptr<MetadataItem>> items;
    items.reserve(snapshot->tags.size());
    for (const Tag& tag : snapshot->tags) {
        items.push_back(
            std::make_shared<FileMetadataItem>(source, tag.locator, tag.time, tag.duration));
    }
    return items;
}

}  // namespace platform
