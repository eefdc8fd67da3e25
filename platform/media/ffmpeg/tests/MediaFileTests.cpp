// Media files made by Debian's ffmpeg (or written byte by byte) in a directory of the test's own,
// read as a user's files would be: names that look like URLs, files that name FIFOs, chapters
// whose times a file leaves out or gives in a time base that makes no sense.
#include "platform/media/MediaFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include <platform/system/Log.h>
#include <platform/tasks/ManualExecutor.h>
#include <platform/tasks/Spawn.h>
#include <platform/tasks/SyncWait.h>
#include <platform/tasks/TaskErrors.h>

#include "platform/testing/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using platform::MediaError;
using platform::MediaTime;
using platform::MetadataItem;
using platform::testing::runProcess;

// Bounds a failing test only: whatever does not block returns in far less.
constexpr auto patience = 20s;

class MediaFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir() const { return directory_.path(); }

    // A file to make: its name, whose extension says the format, and ffmpeg's arguments for it
    // (tags, chapters, codecs, a layout); with pictures, a picture stream beside the sound.
    struct Made {
        std::string name;
        std::vector<std::string> arguments;
        bool pictures = false;
        // Noise instead of silence, which takes more bytes; and how long.
        bool noise = false;
        std::string seconds = "0.5";
    };

    // Silence (or noise), and pictures where asked, in each file, all made by one run of
    // ffmpeg.
    std::vector<std::filesystem::path> makeAll(const std::vector<Made>& files) {
        std::vector<std::string> command{"ffmpeg", "-nostdin", "-v",
                                         "error",  "-y",       "-f",
                                         "lavfi",  "-i",       "anullsrc=r=8000:cl=mono"};
        int inputs = 1;
        int pictures = -1, noise = -1;
        if (std::any_of(files.begin(), files.end(),
                        [](const Made& file) { return file.pictures; })) {
            command.insert(command.end(), {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10"});
            pictures = inputs++;
        }
        if (std::any_of(files.begin(), files.end(), [](const Made& file) { return file.noise; })) {
            command.insert(command.end(), {"-f", "lavfi", "-i", "anoisesrc=r=44100:a=0.3:seed=1"});
            noise = inputs++;
        }
        std::vector<std::filesystem::path> paths;
        for (const Made& file : files) {
            command.insert(command.end(), {"-map", std::to_string(file.noise ? noise : 0) + ":a"});
            if (file.pictures)
                command.insert(command.end(), {"-map", std::to_string(pictures) + ":v"});
            command.insert(command.end(), file.arguments.begin(), file.arguments.end());
            command.insert(command.end(), {"-t", file.seconds});
            paths.push_back(dir() / file.name);
            command.push_back("file:" + paths.back().string());
        }
        const auto made = runProcess(command);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return paths;
    }

    std::filesystem::path makeMedia(const std::string& name,
                                    const std::vector<std::string>& arguments = {}) {
        return makeAll({{name, arguments}}).front();
    }

    // Streams of two or three frames and no ID3v2 tag, too few for libavformat's probers to be
    // sure of (they score them lowest), as ffmpeg writes them; the AAC one with a title in an
    // APEv2 tag.
    static std::vector<Made> fewFrames() {
        const std::vector<std::string> mp3{"-c:a", "libmp3lame",     "-ar", "44100", "-write_xing",
                                           "0",    "-id3v2_version", "0"};
        return {{"two.mp3", mp3, false, false, "0.02"},
                {"three.mp3", mp3, false, false, "0.04"},
                {"two.mp2",
                 {"-c:a", "mp2", "-ar", "44100", "-id3v2_version", "0"},
                 false,
                 false,
                 "0.04"},
                {"two.aac",
                 {"-metadata", "title=Song", "-c:a", "aac", "-ar", "44100", "-write_apetag", "1"},
                 false,
                 false,
                 "0.02"}};
    }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = dir() / name;
        platform::testing::writeFile(path, bytes);
        return path;
    }

    std::filesystem::path makeFifo(const std::string& name) {
        const auto path = dir() / name;
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    }

    platform::testing::TemporaryDirectory directory_;
};

// Runs `body` on a thread of its own and waits for it to end. When it is still running at the
// deadline, `release` lets it go (a writer for the FIFO it waits on), so that a fault fails the
// test instead of hanging it.
void expectReturnsInTime(const std::function<void()>& body, const std::function<void()>& release,
                         const std::string& what) {
    auto running = std::async(std::launch::async, body);
    if (running.wait_for(patience) != std::future_status::ready) {
        ADD_FAILURE() << what << " blocked";
        release();
    }
    running.get();
}

// Opens the FIFO for writing without waiting and closes it, which ends a reader blocked on it.
void releaseReaderOf(const std::filesystem::path& fifo) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
}

std::optional<std::string> valueOf(const MetadataItem& item) {
    const MetadataItem::Values values = platform::syncWait(item.loadValues());
    return values.stringValue;
}

std::string titleOf(const std::filesystem::path& path) {
    for (const auto& item : platform::readMetadataItems(path)) {
        if (item->identifier() == "format/title") return valueOf(*item).value_or("");
    }
    return "";
}

TEST_F(MediaFileTest, APathIsAFileWhateverItLooksLike) {
    // Each file's title is its name; "song.mp3" is there for "file:song.mp3" to be taken for.
    const char* const names[] = {"Live: 2020.mp3", "pipe:0", "file:song.mp3", "http:x.mp3",
                                 "song.mp3"};
    for (const std::string name : names) {
        makeMedia("made.mp3", {"-metadata", "title=" + name});
        std::filesystem::rename(dir() / "made.mp3", dir() / name);
    }
    // Standard input is a pipe that never ends: a reader that took "pipe:0" for it would wait.
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    const int savedInput = ::dup(0);
    ::dup2(input[0], 0);
    const auto workingDirectory = std::filesystem::current_path();
    std::filesystem::current_path(dir());

    for (const std::filesystem::path path : names) {
        expectReturnsInTime(
            [&] {
                try {
                    EXPECT_EQ(titleOf(path), path.string());
                    EXPECT_EQ(titleOf("." / path), path.string());
                    EXPECT_EQ(titleOf(dir() / path), path.string());
                } catch (const MediaError& error) {
                    ADD_FAILURE() << error.description();
                }
            },
            [&] {
                ::close(input[1]);
                input[1] = -1;
            },
            path.string());
    }

    std::filesystem::current_path(workingDirectory);
    ::dup2(savedInput, 0);
    ::close(savedInput);
    ::close(input[0]);
    if (input[1] >= 0) ::close(input[1]);
}

TEST_F(MediaFileTest, AFileThatNamesOtherFilesIsNotFollowed) {
    const auto fifo = makeFifo("fifo");
    const std::string lists[] = {
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfifo\n#EXT-X-ENDLIST\n",
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nfifo\n",
        "ffconcat version 1.0\nfile fifo\n",
        "ffconcat version 1.0\nfile " + fifo.string() + "\n",
    };
    int number = 0;
    for (const std::string& list : lists) {
        const auto innocent = write("innocent" + std::to_string(++number) + ".mp3", list);
        expectReturnsInTime(
            [&] { EXPECT_THROW(platform::readMetadataItems(innocent), MediaError) << list; },
            [&] { releaseReaderOf(fifo); }, list);
    }

    // Values are loaded from the file as it is by then: one replaced by such a list since it was
    // listed gives an error, not a wait.
    const auto song = makeMedia("song.mp3", {"-metadata", "title=Song"});
    const auto items = platform::readMetadataItems(song);
    ASSERT_FALSE(items.empty());
    std::filesystem::rename(dir() / "innocent1.mp3", song);
    expectReturnsInTime([&] { EXPECT_THROW(valueOf(*items.front()), MediaError); },
                        [&] { releaseReaderOf(fifo); }, "a load");

    // A FIFO or directory itself is refused at once too.
    EXPECT_THROW(platform::readMetadataItems(fifo), MediaError);
    EXPECT_THROW(platform::readMetadataItems(dir()), MediaError);
}

TEST_F(MediaFileTest, AReadGivesUpWhenItsTaskIsCancelled) {
    const auto song = makeMedia("song.mp3", {"-metadata", "title=Song"});
    // Held on a queue of the test's own until cancelled, so that the read runs cancelled.
    platform::ManualExecutor queue;
    auto read = [song]() -> platform::Task<std::size_t> {
        co_return platform::readMetadataItems(song).size();
    };
    auto handle = platform::spawn(std::move(read), {.executor = &queue});
    handle.cancel();
    queue.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(platform::syncWait(handle), platform::CancellationError);
}

TEST_F(MediaFileTest, ValuesFollowTheFileAsItIsWhenLoaded) {
    const auto song =
        makeMedia("song.mp3", {"-metadata", "title=First", "-metadata", "artist=Someone"});
    const auto items = platform::readMetadataItems(song);
    ASSERT_EQ(items.size(), 3u);  // title, artist, encoder
    EXPECT_EQ(valueOf(*items[0]), "First");
    EXPECT_EQ(valueOf(*items[1]), "Someone");

    makeMedia("next.mp3", {"-metadata", "title=Second", "-metadata", "artist=Someone"});
    std::filesystem::rename(dir() / "next.mp3", song);
    EXPECT_EQ(valueOf(*items[0]), "Second");
    EXPECT_EQ(valueOf(*items[1]), "Someone");

    // A tag the new version lacks fails that item's load only.
    makeMedia("next.mp3", {"-metadata", "title=Third"});
    std::filesystem::rename(dir() / "next.mp3", song);
    EXPECT_THROW(valueOf(*items[1]), MediaError);
    EXPECT_EQ(valueOf(*items[0]), "Third");
}

// A chapter's start and length as ffprobe reckons them, from its time base, start and end.
struct ProbedChapter {
    MediaTime time;
    MediaTime duration;
};

std::vector<ProbedChapter> probeChapters(const std::filesystem::path& path) {
    const auto probed = runProcess({"ffprobe", "-v", "error", "-of", "compact=p=0:nk=1",
                                    "-show_entries", "chapter=time_base,start,end", path.string()});
    EXPECT_EQ(probed.exitCode, 0) << probed.output;
    std::vector<ProbedChapter> chapters;
    std::istringstream lines(probed.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::int64_t num = 0, den = 0, start = 0, end = 0;
        char slash = 0, bar = 0, bar2 = 0;
        std::istringstream fields(line);
        fields >> num >> slash >> den >> bar >> start >> bar2 >> end;
        chapters.push_back({MediaTime::make(start * num, static_cast<std::int32_t>(den)),
                            MediaTime::make((end - start) * num, static_cast<std::int32_t>(den))});
    }
    return chapters;
}

std::vector<std::shared_ptr<MetadataItem>> chapterTitles(const std::filesystem::path& path) {
    std::vector<std::shared_ptr<MetadataItem>> titles;
    for (const auto& item : platform::readMetadataItems(path)) {
        if (item->keySpace() == "chapter" && item->key()->ends_with("/title")) {
            titles.push_back(item);
        }
    }
    return titles;
}

TEST_F(MediaFileTest, AChapterWithoutAnEndEndsWhereFfprobeSays) {
    // Matroska lets a chapter leave its end out: the muxer always writes one, so the test turns
    // both ends into void elements of the same size.
    const auto book = dir() / "book.txt";
    platform::testing::writeFile(book,
                                 ";FFMETADATA1\ntitle=Book\n"
                                 "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                                 "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=3000\ntitle=Two\n");
    const auto made = runProcess({"ffmpeg",
                                  "-nostdin",
                                  "-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "anullsrc=r=8000:cl=mono",
                                  "-i",
                                  book.string(),
                                  "-map",
                                  "0",
                                  "-map_metadata",
                                  "1",
                                  "-map_chapters",
                                  "1",
                                  "-t",
                                  "3",
                                  "-c:a",
                                  "pcm_s16le",
                                  "-write_crc32",
                                  "0",
                                  (dir() / "book.mkv").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::string bytes = platform::testing::readFile(dir() / "book.mkv");
    // ChapterTimeEnd (0x92), 4 bytes: 1 s and 3 s in nanoseconds.
    for (const char* end : {"\x92\x84\x3b\x9a\xca\x00", "\x92\x84\xb2\xd0\x5e\x00"}) {
        const std::size_t at = bytes.find(std::string(end, 6));
        ASSERT_NE(at, std::string::npos);
        bytes[at] = '\xec';  // Void
    }
    const auto mkv = write("book.mkv", bytes);

    const std::vector<ProbedChapter> probed = probeChapters(mkv);
    const auto titles = chapterTitles(mkv);
    ASSERT_EQ(probed.size(), 2u);
    ASSERT_EQ(titles.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(titles[i]->time().seconds(), probed[i].time.seconds()) << i;
        EXPECT_EQ(titles[i]->duration().seconds(), probed[i].duration.seconds()) << i;
    }
    EXPECT_EQ(titles[0]->duration(), MediaTime::make(1'000'000'000, 1'000'000'000));
    EXPECT_EQ(titles[1]->duration(), MediaTime::make(2'000'000'000, 1'000'000'000));
}

TEST_F(MediaFileTest, TimesThatAreNoTimesAreInvalid) {
    struct Case {
        const char* chapter;
        bool timeValid;
        bool durationValid;
    };
    const Case cases[] = {
        {"TIMEBASE=1/0\nSTART=0\nEND=1000", false, false},
        {"TIMEBASE=0/1\nSTART=0\nEND=1000", false, false},
        {"TIMEBASE=1/3000000000\nSTART=5\nEND=1000", false, false},
        {"TIMEBASE=1/1000\nSTART=9223372036854775807\nEND=9223372036854775807", false, false},
        {"TIMEBASE=1/1000\nSTART=-9223372036854775807\nEND=9223372036854775807", false, false},
        {"TIMEBASE=1/1000\nSTART=-9223372036854775807\nEND=5", false, false},
        {"TIMEBASE=3000000/1\nSTART=4000000000000\nEND=4000000000001", false, true},
        // No end (the line read in its place is dropped), and nothing after it to end at.
        {"TIMEBASE=1/1000\nSTART=9223372036854775806\n(no end)", true, false},
        {"TIMEBASE=1/1000\nSTART=100\n(no end)", true, false},
        {"TIMEBASE=1001/30000\nSTART=30\nEND=60", true, true},
    };
    for (const Case& c : cases) {
        const auto path = write("chapter.txt", std::string(";FFMETADATA1\n[CHAPTER]\n") +
                                                   c.chapter + "\ntitle=Chapter\n");
        const auto titles = chapterTitles(path);
        ASSERT_EQ(titles.size(), 1u) << c.chapter;
        EXPECT_EQ(titles[0]->time().isValid, c.timeValid) << c.chapter;
        EXPECT_EQ(titles[0]->duration().isValid, c.durationValid) << c.chapter;
        for (const MediaTime time : {titles[0]->time(), titles[0]->duration()}) {
            if (time.isValid) {
                EXPECT_GT(time.timescale, 0);
                EXPECT_GE(time.seconds(), 0) << c.chapter;
            }
        }
    }
    const auto ntsc = chapterTitles(write(
        "ntsc.txt", ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1001/30000\nSTART=30\nEND=60\ntitle=A\n"));
    EXPECT_EQ(ntsc[0]->time(), MediaTime::make(30030, 30000));
    EXPECT_EQ(ntsc[0]->duration(), MediaTime::make(30030, 30000));
}

// Every tag of a file, by identifier, with its value.
std::map<std::string, std::string> tagsOf(const std::filesystem::path& path) {
    std::map<std::string, std::string> tags;
    for (const auto& item : platform::readMetadataItems(path)) {
        tags[*item->identifier()] = valueOf(*item).value_or("");
    }
    return tags;
}

// The value of the tag whose key ends with `name`, whatever the case (Matroska writes "ARTIST",
// Ogg keeps its tags with the stream).
std::string tagNamed(const std::map<std::string, std::string>& tags, std::string name) {
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const auto& [identifier, value] : tags) {
        const std::string key = lower(identifier);
        if (key.size() >= name.size() + 1 && key.ends_with("/" + name)) return value;
    }
    return "";
}

// Containers that ffmpeg writes, with the arguments that choose a layout.
struct Container {
    const char* extension;
    std::vector<std::string> arguments;
    // Whether its structure says where its data ends. FLAC's frames give no length, and an
    // MP3 stream's byte count may or may not count the ID3v2 tags before it: a cut after the
    // tags leaves every tag whole, and such a file may read.
    bool declaresItsEnd = true;
};

TEST_F(MediaFileTest, ACutShortFileIsDamagedWhateverItsFormat) {
    // Long tags, so that cuts fall inside the headers the tags are read from.
    const std::string comment(3000, 'x');
    const Container containers[] = {
        {"m4a", {}},                           // tags in the movie box at the end
        {"m4a", {"-movflags", "+faststart"}},  // tags first, the samples at the end
        {"wv", {}},                            // blocks, then an APEv2 tag
        {"tta", {}},                           // frames, then an APEv2 tag
        {"flac", {}, false},
        {"mkv", {}},
        {"ogg", {}},
        {"opus", {}},
        {"wav", {}},
        {"mp3", {}, false},
    };
    std::vector<Made> made;
    for (const Container& container : containers) {
        Made file{std::to_string(made.size() + 1) + "." + container.extension,
                  {"-metadata", "title=Song", "-metadata", "artist=Someone", "-metadata",
                   "album=Album", "-metadata", "comment=" + comment}};
        file.arguments.insert(file.arguments.end(), container.arguments.begin(),
                              container.arguments.end());
        made.push_back(std::move(file));
    }
    const std::vector<std::filesystem::path> wholes = makeAll(made);
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Container& container = containers[i];
        const std::string& name = made[i].name;
        const std::filesystem::path& whole = wholes[i];
        const auto tags = tagsOf(whole);
        EXPECT_EQ(tagNamed(tags, "title"), "Song") << name;
        EXPECT_EQ(tagNamed(tags, "artist"), "Someone") << name;
        EXPECT_EQ(tagNamed(tags, "album"), "Album") << name;
        EXPECT_EQ(tagNamed(tags, "comment"), comment) << name;

        const std::string bytes = platform::testing::readFile(whole);
        // By a few bytes at the end, and inside the headers wherever they are.
        std::vector<std::size_t> lengths{bytes.size() - 1, bytes.size() - 2, bytes.size() - 9, 47,
                                         963};
        for (const double fraction : {0.01, 0.05, 0.2, 0.4, 0.6, 0.8, 0.95}) {
            lengths.push_back(
                static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction));
        }
        for (const std::size_t length : lengths) {
            const std::string what = name + " cut to " + std::to_string(length) + " of " +
                                     std::to_string(bytes.size()) + " bytes";
            const auto cut = write("cut" + name, bytes.substr(0, length));
            try {
                const auto read = tagsOf(cut);
                // Only a file that declares nothing of its end may read, and whole.
                EXPECT_FALSE(container.declaresItsEnd) << what << " reads";
                EXPECT_EQ(read, tags) << what;
            } catch (const MediaError& error) {
                EXPECT_EQ(
                    error.description().rfind(cut.string() + ": damaged or cut short (its ", 0), 0u)
                    << what << ": " << error.description();
                EXPECT_NE(error.description().find(" data is incomplete)"), std::string::npos)
                    << what << ": " << error.description();
            }
        }
    }
}

TEST_F(MediaFileTest, AnMp3ShorterThanItsStreamsByteCountIsCutShort) {
    // Mostly sound: its Info frame counts some 20000 bytes after a short ID3v2 tag.
    const auto whole =
        makeMedia("loud.mp3", {"-metadata", "title=Song", "-ar", "44100", "-b:a", "320k"});
    const std::string bytes = platform::testing::readFile(whole);
    for (const double fraction : {0.2, 0.5, 0.8}) {
        const auto cut =
            write("cut.mp3", bytes.substr(0, static_cast<std::size_t>(
                                                 static_cast<double>(bytes.size()) * fraction)));
        EXPECT_THROW(platform::readMetadataItems(cut), MediaError) << fraction;
    }
}

// The tags ffprobe reads in a file, by the identifiers the items have.
std::map<std::string, std::string> probedTags(const std::filesystem::path& path) {
    const auto probed = runProcess({"ffprobe", "-v", "error", "-of", "flat", "-show_entries",
                                    "format_tags:stream_tags:chapter_tags", path.string()});
    EXPECT_EQ(probed.exitCode, 0) << path << ": " << probed.output;
    std::map<std::string, std::string> tags;
    std::istringstream lines(probed.output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find("=\"");
        const std::size_t tagsAt = line.find(".tags.");
        if (equals == std::string::npos || tagsAt == std::string::npos) continue;
        std::string place = line.substr(0, tagsAt);
        const std::string key = line.substr(tagsAt + 6, equals - tagsAt - 6);
        if (place.starts_with("streams.stream."))
            place = "stream/" + place.substr(15) + "/";
        else if (place.starts_with("chapters.chapter."))
            place = "chapter/" + place.substr(17) + "/";
        else
            place = "format/";
        std::string value;
        for (std::size_t i = equals + 2; i + 1 < line.size(); ++i) {
            if (line[i] == '\\' && i + 2 < line.size()) ++i;
            value += line[i];
        }
        tags[place + key] = value;
    }
    return tags;
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] =
            static_cast<char>(value >> (bigEndian ? 24 - 8 * i : 8 * i));
    }
}

std::uint32_t get32(const std::string& bytes, std::size_t at, bool bigEndian) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)])}
                 << (bigEndian ? 24 - 8 * i : 8 * i);
    }
    return value;
}

// The form's size and that of its chunk `chunk` (the samples'), as a writer that cannot seek
// back leaves them.
std::string withSizes(std::string bytes, const std::string& chunk, std::uint32_t form,
                      std::uint32_t samples) {
    const bool bigEndian = bytes.starts_with("FORM");
    put32(bytes, 4, form, bigEndian);
    put32(bytes, bytes.find(chunk, 12) + 4, samples, bigEndian);
    return bytes;
}

// The length of the ID3v2 tag an MP3 file starts with, if any.
std::size_t id3v2Length(const std::string& bytes) {
    if (!bytes.starts_with("ID3")) return 0;
    std::size_t length = 0;
    for (std::size_t i = 6; i < 10; ++i) length = length << 7 | (bytes[i] & 0x7F);
    return 10 + length;
}

// The bytes with flag 0x10 set in the ID3v2 tag they start with: in ID3v2.4 a footer of ten
// bytes follows the tag, in ID3v2.3 and ID3v2.2 the flag means nothing and the tag ends where its
// size says.
std::string withFlag0x10(std::string bytes) {
    bytes[5] = static_cast<char>(bytes[5] | 0x10);
    return bytes;
}

// Where an MP3 file's Info frame keeps its byte count.
std::size_t byteCountAt(const std::string& bytes) {
    const std::size_t info = bytes.find("Info", id3v2Length(bytes));
    EXPECT_NE(info, std::string::npos);
    EXPECT_NE(get32(bytes, info + 4, true) & 2, 0u);
    return info + ((get32(bytes, info + 4, true) & 1) != 0 ? 12 : 8);
}

std::string withByteCountRaisedBy(std::string bytes, std::uint32_t more) {
    const std::size_t at = byteCountAt(bytes);
    put32(bytes, at, get32(bytes, at, true) + more, true);
    return bytes;
}

// The MP3 file with its ID3v2 tag grown by a picture of `length` bytes (a cover, as taggers add
// it).
std::string withCover(const std::string& bytes, std::size_t length) {
    const std::size_t tag = id3v2Length(bytes);
    auto syncsafe = [](std::size_t value) {
        std::string out(4, '\0');
        for (int i = 3; i >= 0; --i, value >>= 7)
            out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0x7F);
        return out;
    };
    std::string picture = std::string("\0image/jpeg\0\x03\0", 14) + "\xFF\xD8\xFF\xE0";
    picture += std::string(length - picture.size(), '\x55');
    const std::string frames = bytes.substr(10, tag - 10) + "APIC" + syncsafe(picture.size()) +
                               std::string(2, '\0') + picture;
    return bytes.substr(0, 6) + syncsafe(frames.size()) + frames + bytes.substr(tag);
}

// An ID3v1 tag of that title.
std::string id3v1Tag(const std::string& title) {
    std::string tag = "TAG" + title;
    tag.resize(127, '\0');
    return tag + '\xFF';
}

TEST_F(MediaFileTest, AWholeFileReadsAsFfprobeReadsItWhateverItsSizesSay) {
    const std::vector<std::string> tags{"-metadata", "title=Song",  "-metadata", "artist=Someone",
                                        "-metadata", "album=Album", "-metadata", "comment=Words"};
    std::vector<Made> made;
    for (const char* name : {"song.wav", "song.aiff", "song.mp3", "song.m4a", "song.flac",
                             "song.ogg", "song.mkv", "song.wv"}) {
        made.push_back({name, tags});
    }
    made[2].arguments.insert(made[2].arguments.end(), {"-write_id3v1", "1"});
    made.push_back({"loud.mp3", tags, false, true, "3"});
    // An ID3v2.3 tag, as older taggers write it, and an ADTS stream without one.
    made.push_back({"v23.mp3", tags});
    made.back().arguments.insert(made.back().arguments.end(), {"-id3v2_version", "3"});
    made.push_back({"bare.aac", {"-c:a", "aac"}});
    const std::vector<Made> few = fewFrames();
    made.insert(made.end(), few.begin(), few.end());
    const auto paths = makeAll(made);
    std::map<std::string, std::string> whole;
    for (const auto& path : paths)
        whole[path.filename().string()] = platform::testing::readFile(path);
    const std::string mp3 = whole["song.mp3"];

    struct Case {
        std::string name;
        std::string bytes;
        // The file it was made from, whose tags it keeps; else it reads as ffprobe reads it.
        std::string from;
    };
    std::vector<Case> cases{
        // Recorded to a pipe: sox's sizes, arecord's, none, all ones (ffmpeg's).
        {"sox.wav", withSizes(whole["song.wav"], "data", 0x7FFFF024, 0x7FFFF000), "song.wav"},
        {"arecord.wav", withSizes(whole["song.wav"], "data", 0x80000024, 0x80000000), "song.wav"},
        {"zero.wav", withSizes(whole["song.wav"], "data", 0, 0), "song.wav"},
        // Whose samples begin like a chunk's header.
        {"zero-sound.wav",
         withSizes(whole["song.wav"], "data", 0, 0)
             .replace(whole["song.wav"].find("data") + 8, 8, std::string("smpl\0\0\x10\0", 8)),
         "song.wav"},
        {"ones.wav", withSizes(whole["song.wav"], "data", 0xFFFFFFFF, 0xFFFFFFFF), "song.wav"},
        {"sox.aiff", withSizes(whole["song.aiff"], "SSND", 0x7F000050, 0x7F000008), "song.aiff"},
        // The form's size counts the whole file, its own header too.
        {"itself.wav",
         withSizes(whole["song.wav"], "data", static_cast<std::uint32_t>(whole["song.wav"].size()),
                   get32(whole["song.wav"], whole["song.wav"].find("data") + 4, false)),
         "song.wav"},
        {"itself.aiff",
         withSizes(whole["song.aiff"], "SSND",
                   static_cast<std::uint32_t>(whole["song.aiff"].size()),
                   get32(whole["song.aiff"], whole["song.aiff"].find("SSND") + 4, true)),
         "song.aiff"},
        // An MP3 stream's byte count too high: by a writer's mistake, and by a 200 KB tag it
        // counted that a tagger shrank or removed since.
        {"more.mp3", withByteCountRaisedBy(mp3, 1000), "song.mp3"},
        {"shrunk.mp3", withByteCountRaisedBy(mp3, 200 * 1024), "song.mp3"},
        {"removed.mp3", withByteCountRaisedBy(mp3.substr(id3v2Length(mp3)), 200 * 1024), ""},
        {"more-loud.mp3", withByteCountRaisedBy(whole["loud.mp3"], 1000), "loud.mp3"},
        // A stream of few frames, with its tags at the end.
        {"two-id3v1.mp3", whole["two.mp3"] + id3v1Tag("Song"), ""},
        {"two-id3v1.mp2", whole["two.mp2"] + id3v1Tag("Song"), ""},
    };
    // The ID3v2.3 tag before an MP3, an ADTS and a FLAC stream, with and without flag 0x10,
    // which makes no footer in ID3v2.3.
    const std::string v23 = whole["v23.mp3"];
    const std::string v23Tag = v23.substr(0, id3v2Length(v23));
    for (const std::string& tag : {v23Tag, withFlag0x10(v23Tag)}) {
        const std::string flag = tag == v23Tag ? "" : "-0x10";
        cases.push_back({"v23" + flag + ".mp3", tag + v23.substr(v23Tag.size()), ""});
        cases.push_back({"v23" + flag + ".aac", tag + whole["bare.aac"], ""});
        cases.push_back({"v23" + flag + ".flac", tag + whole["song.flac"], ""});
    }
    // Two tags, of which libavformat's prober looks past the first alone.
    cases.push_back({"v23-twice.flac", v23Tag + v23Tag + whole["song.flac"], ""});
    for (const Made& file : few) cases.push_back({file.name, whole[file.name], ""});
    // Fewer than 128 bytes of text after the whole file, starting like an ID3v1 tag.
    for (const auto& [name, bytes] : whole) {
        cases.push_back({"text-" + name, bytes + "TAGS: second take, kept\n", ""});
    }
    for (const Case& c : cases) {
        const auto path = write(c.name, c.bytes);
        try {
            EXPECT_EQ(tagsOf(path), c.from.empty() ? probedTags(path) : tagsOf(dir() / c.from))
                << c.name;
        } catch (const MediaError& error) {
            ADD_FAILURE() << c.name << ": " << error.description();
        }
    }

    // Recorded to a pipe by sox itself.
    for (const char* name : {"piped.wav", "piped.aiff"}) {
        const auto path = dir() / name;
        const std::string type = path.extension().string().substr(1);
        const auto recorded =
            runProcess({"sh", "-c",
                        "sox -n -r 8000 -c 1 -b 16 -t " + type +
                            " - synth 0.5 sine 440 2>/dev/null | cat > '" + path.string() + "'"});
        ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
        try {
            EXPECT_EQ(tagsOf(path), probedTags(path)) << name;
        } catch (const MediaError& error) {
            ADD_FAILURE() << name << ": " << error.description();
        }
    }
}

// Says whether reading `path` failed because the file was cut short.
void expectDamaged(const std::filesystem::path& path, const std::string& what) {
    try {
        const auto read = platform::readMetadataItems(path);
        ADD_FAILURE() << what << " reads " << read.size() << " items";
    } catch (const MediaError& error) {
        EXPECT_TRUE(error.description().starts_with(path.string() + ": damaged or cut short (its "))
            << what << ": " << error.description();
    }
}

TEST_F(MediaFileTest, ACutThatLosesTagsOrDataSaysSo) {
    const std::vector<std::string> tags{"-metadata", "title=Song",  "-metadata", "artist=Someone",
                                        "-metadata", "album=Album", "-metadata", "comment=Words",
                                        "-metadata", "date=2020"};
    auto with = [&](std::initializer_list<std::string> more) {
        std::vector<std::string> arguments = tags;
        arguments.insert(arguments.end(), more);
        return arguments;
    };
    const auto paths = makeAll({
        {"both.mp3", with({"-write_id3v1", "1"})},
        {"loud.mp3", tags, false, true, "2"},
        {"long.ogg", tags, false, false, "2"},
        {"long.opus", tags, false, false, "2"},
        {"loud.ogg", tags, false, true, "20"},
        {"loud.opus", tags, false, true, "20"},
        {"noxing.mp3", with({"-write_id3v1", "1", "-write_xing", "0"})},
    });
    std::map<std::string, std::string> whole;
    for (const auto& path : paths)
        whole[path.filename().string()] = platform::testing::readFile(path);
    for (const auto& path : makeAll(fewFrames()))
        whole[path.filename().string()] = platform::testing::readFile(path);

    // ID3v1 alone: its Info frame counts the stream's bytes, which end where the tag starts.
    const std::string id3v1 = whole["both.mp3"].substr(id3v2Length(whole["both.mp3"]));
    const std::string bare = whole["noxing.mp3"].substr(id3v2Length(whole["noxing.mp3"]));
    EXPECT_EQ(tagsOf(write("id3v1.mp3", id3v1)).size(), 5u);
    EXPECT_EQ(tagsOf(write("bare.mp3", bare)).size(), 5u);
    // A 200 KB cover before a stream that its count cannot include.
    const std::string covered = withCover(whole["loud.mp3"], 200 * 1024);
    const std::size_t audio = id3v2Length(covered);
    EXPECT_EQ(tagsOf(write("covered.mp3", covered)).size(), tagsOf(paths[1]).size() + 1);

    struct Case {
        std::string name;
        const std::string& bytes;
        std::vector<std::size_t> lengths;
    };
    auto cutBy = [](const std::string& bytes, std::initializer_list<std::size_t> amounts) {
        std::vector<std::size_t> lengths;
        for (const std::size_t amount : amounts) lengths.push_back(bytes.size() - amount);
        return lengths;
    };
    auto fractions = [](std::size_t from, std::size_t to) {
        std::vector<std::size_t> lengths;
        for (const double fraction : {0.1, 0.25, 0.5, 0.75, 0.9}) {
            lengths.push_back(from +
                              static_cast<std::size_t>(static_cast<double>(to - from) * fraction));
        }
        return lengths;
    };
    const Case cases[] = {
        {"id3v1.mp3", id3v1, cutBy(id3v1, {1, 2, 9, 100, 127})},
        {"bare.mp3", bare, cutBy(bare, {1, 2, 9, 100, 127})},
        {"covered.mp3", covered, fractions(audio, covered.size())},
        {"long.ogg", whole["long.ogg"], cutBy(whole["long.ogg"], {1, 2, 9})},
        {"long.opus", whole["long.opus"], cutBy(whole["long.opus"], {1, 2, 9})},
        {"loud.ogg", whole["loud.ogg"], cutBy(whole["loud.ogg"], {1, 2, 9, 1000})},
        {"loud.opus", whole["loud.opus"], cutBy(whole["loud.opus"], {1, 2, 9, 1000})},
        // Streams of few frames, cut after their first frame: in a frame, in its header, in the
        // tag at the end.
        {"two.mp3", whole["two.mp3"], cutBy(whole["two.mp3"], {1, 100, 207})},
        {"three.mp3", whole["three.mp3"], cutBy(whole["three.mp3"], {1, 206, 300})},
        {"two.mp2", whole["two.mp2"], cutBy(whole["two.mp2"], {1, 1000})},
        {"two.aac", whole["two.aac"], cutBy(whole["two.aac"], {1, 9, 40})},
    };
    for (const Case& c : cases) {
        for (const std::size_t length : c.lengths) {
            const std::string what = c.name + " cut to " + std::to_string(length) + " of " +
                                     std::to_string(c.bytes.size()) + " bytes";
            expectDamaged(write("cut-" + c.name, c.bytes.substr(0, length)), what);
        }
    }
    // Each Ogg page says its length: a cut anywhere in the last pages is found.
    for (const char* name : {"loud.ogg", "loud.opus"}) {
        const std::string& bytes = whole[name];
        for (const std::size_t length : fractions(bytes.size() * 3 / 4, bytes.size())) {
            expectDamaged(write(std::string("cut-") + name, bytes.substr(0, length)),
                          std::string(name) + " cut to " + std::to_string(length));
        }
    }
}

// Where ffprobe says each packet of a stream starts, and how long it is.
std::vector<std::pair<std::size_t, std::size_t>> packetsOf(const std::filesystem::path& path) {
    const auto probed = runProcess({"ffprobe", "-v", "error", "-show_entries", "packet=pos,size",
                                    "-of", "compact=p=0:nk=0", path.string()});
    EXPECT_EQ(probed.exitCode, 0) << path << ": " << probed.output;
    std::vector<std::pair<std::size_t, std::size_t>> packets;
    std::istringstream lines(probed.output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t size = line.find("size="), pos = line.find("pos=");
        if (size == std::string::npos || pos == std::string::npos) continue;
        packets.emplace_back(std::stoul(line.substr(pos + 4)), std::stoul(line.substr(size + 5)));
    }
    return packets;
}

TEST_F(MediaFileTest, ALongAdtsStreamCutInsideAFrameOrItsTagsSaysSo) {
    const std::vector<std::string> aac{"-metadata", "title=Song", "-c:a", "aac"};
    auto with = [&](std::initializer_list<std::string> more) {
        std::vector<std::string> arguments = aac;
        arguments.insert(arguments.end(), more);
        return arguments;
    };
    // Noise, so that frames differ in length; the tags in an APEv2 tag at the end, in an ID3v2
    // tag at the start, or in neither.
    const auto paths = makeAll({
        {"ape.aac", with({"-write_apetag", "1"}), false, true, "3"},
        {"id3v2.aac", with({"-write_id3v2", "1"}), false, true, "3"},
        {"bare.aac", aac, false, true, "3"},
    });
    for (const auto& path : paths) {
        const std::string name = path.filename().string();
        const std::string bytes = platform::testing::readFile(path);
        try {
            EXPECT_EQ(tagNamed(tagsOf(path), "title"), name == "bare.aac" ? "" : "Song") << name;
        } catch (const MediaError& error) {
            ADD_FAILURE() << name << ": " << error.description();
        }
        const auto packets = packetsOf(path);
        ASSERT_GT(packets.size(), 100u) << name;
        // In the header and in the body of frames near the start, the middle and the end, and
        // the last frame; then in the tag at the end, if any.
        std::vector<std::size_t> lengths;
        for (const std::size_t frame :
             {std::size_t{5}, packets.size() / 2, packets.size() - 20, packets.size() - 1}) {
            const auto [pos, size] = packets[frame];
            lengths.insert(lengths.end(), {pos + 1, pos + 5, pos + size / 2, pos + size - 1});
        }
        const std::size_t framesEnd = packets.back().first + packets.back().second;
        for (const std::size_t cut : {1, 9, 40}) {
            if (bytes.size() - cut > framesEnd) lengths.push_back(bytes.size() - cut);
        }
        for (const std::size_t length : lengths) {
            expectDamaged(write("cut-" + name, bytes.substr(0, length)),
                          name + " cut to " + std::to_string(length) + " of " +
                              std::to_string(bytes.size()) + " bytes");
        }
    }
}

TEST_F(MediaFileTest, AStreamCutInsideItsFirstFrameAfterAnId3v2TagIsCutShort) {
    // The streams ffmpeg writes after an ID3v2 tag, MP3 (its first frame an Info frame) and ADTS
    // AAC, and files of other formats, which libavformat reads after one too; noise, whose
    // frames are long.
    const std::vector<std::string> inner{"inner.wv",  "inner.m4a", "inner.mkv", "inner.wav",
                                         "inner.ogg", "inner.tta", "inner.flac"};
    std::vector<Made> made{
        {"song.mp3", {"-metadata", "title=Song", "-ar", "44100"}, false, true},
        {"song.aac", {"-metadata", "title=Song", "-c:a", "aac", "-write_id3v2", "1"}, false, true},
        // An ID3v2.3 tag, and an ADTS stream to put behind it.
        {"v23.mp3", {"-metadata", "title=Song", "-ar", "44100", "-id3v2_version", "3"}, false,
         true},
        {"bare.aac", {"-c:a", "aac"}, false, true},
    };
    for (const std::string& name : inner)
        made.push_back({name, {"-metadata", "title=Song"}, false, true});
    std::map<std::string, std::string> whole;
    for (const auto& path : makeAll(made))
        whole[path.filename().string()] = platform::testing::readFile(path);
    const std::string mp3 = whole["song.mp3"], aac = whole["song.aac"];
    const std::size_t mp3Tag = id3v2Length(mp3), aacTag = id3v2Length(aac);
    // The AAC stream's tag with a footer, which its flags announce.
    std::string footed = withFlag0x10(aac.substr(0, aacTag));
    footed += "3DI" + footed.substr(3, 7) + aac.substr(aacTag);
    // An ID3v2.3 tag, with flag 0x10 too, which announces no footer there.
    const std::string v23 = whole["v23.mp3"];
    const std::size_t v23Length = id3v2Length(v23);
    const std::string v23Tag = v23.substr(0, v23Length), flaggedTag = withFlag0x10(v23Tag);

    struct Case {
        std::string name;
        std::string bytes;
        std::size_t tag;  // its length, with the footer
    };
    std::vector<Case> cases{
        {"song.mp3", mp3, mp3Tag},
        {"song.aac", aac, aacTag},
        {"footer.aac", footed, aacTag + 10},
        {"v23.mp3", v23, v23Length},
        {"v23-0x10.mp3", withFlag0x10(v23), v23Length},
        {"v23.aac", v23Tag + whole["bare.aac"], v23Length},
        {"v23-0x10.aac", flaggedTag + whole["bare.aac"], v23Length},
    };
    for (const std::string& name : inner) {
        cases.push_back({name, mp3.substr(0, mp3Tag) + whole[name], mp3Tag});
        // libavformat's prober looks ten bytes into the data behind that tag: a WAV or WavPack
        // file, whose names are nothing to it, it reads no more than ffprobe does.
        if (!name.ends_with(".wav") && !name.ends_with(".wv"))
            cases.push_back({"v23-0x10-" + name, flaggedTag + whole[name], v23Length});
    }
    for (const Case& c : cases) {
        const auto path = write(c.name, c.bytes);
        try {
            EXPECT_EQ(tagNamed(tagsOf(path), "title"), "Song") << c.name;
        } catch (const MediaError& error) {
            ADD_FAILURE() << c.name << ": " << error.description();
        }
        // The first frame after the tag (or what a container keeps before its first frame:
        // headers, FLAC's metadata blocks) ends where ffprobe's next packet starts, or with the
        // file.
        std::size_t first = c.bytes.size();
        for (const auto& [pos, size] : packetsOf(path)) {
            if (pos > c.tag) {
                first = pos;
                break;
            }
        }
        const std::pair<const char*, std::size_t> cuts[] = {
            {"just after the tag's header", 10},
            {"in the tag", c.tag / 2},
            {"just after the tag", c.tag},
            {"in the first frame's header", c.tag + 2},
            {"in the first frame", (c.tag + first) / 2},
            {"a byte before the first frame's end", first - 1},
        };
        for (const auto& [where, length] : cuts) {
            expectDamaged(write("cut-" + c.name, c.bytes.substr(0, length)),
                          c.name + " cut " + where + " (" + std::to_string(length) + " bytes)");
        }
    }
}

// The format libavformat's probe takes `bytes` named `name` for, by its score: "" when none
// scores, or two score alike.
std::string probedFormat(const std::string& bytes, const std::string& name) {
    std::vector<unsigned char> buffer(bytes.begin(), bytes.end());
    buffer.resize(bytes.size() + AVPROBE_PADDING_SIZE, 0);
    AVProbeData data{};
    data.filename = name.c_str();
    data.buf = buffer.data();
    data.buf_size = static_cast<int>(bytes.size());
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&data, 1, &score);
    return format ? format->name : "";
}

TEST_F(MediaFileTest, AStreamCutAfterItsFirstFrameIsDamagedWhateverTheProbeTakesItFor) {
    // Noise, whose frames differ; no ID3v2 tag before them.
    const std::vector<std::string> mpeg{"-write_xing", "0", "-id3v2_version", "0", "-ar", "44100"};
    auto with = [&](std::initializer_list<std::string> codec) {
        std::vector<std::string> arguments = codec;
        arguments.insert(arguments.end(), mpeg.begin(), mpeg.end());
        return arguments;
    };
    const auto paths = makeAll({
        {"noise.mp3", with({"-c:a", "libmp3lame", "-b:a", "128k"}), false, true, "2"},
        {"noise.mp2", with({"-c:a", "mp2", "-b:a", "192k"}), false, true, "2"},
        {"noise.aac", {"-c:a", "aac", "-ar", "44100"}, false, true, "2"},
    });
    std::map<std::string, int> takenForAnother;
    for (const auto& path : paths) {
        const std::string name = path.filename().string();
        const std::string bytes = platform::testing::readFile(path);
        const auto packets = packetsOf(path);
        ASSERT_GT(packets.size(), 40u) << name;
        const std::string whole = probedFormat(bytes, name);
        // Each of the first frames starts a stream, as a recording that began there does, which
        // ends in the next frame's header or a little after it. The probe takes some of these
        // for MPEG-TS, or finds no format in them.
        for (std::size_t frame = 0; frame < 40; ++frame) {
            const std::size_t start = packets[frame].first, next = packets[frame + 1].first;
            for (const std::size_t more : {1, 4, 20}) {
                const std::string cut = bytes.substr(start, next - start + more);
                const std::string what = name + " from frame " + std::to_string(frame) + ", cut " +
                                         std::to_string(more) + " bytes into the next";
                if (probedFormat(cut, name) != whole) ++takenForAnother[name];
                expectDamaged(write("cut-" + name, cut), what);
            }
        }
        // And a first frame whose data holds bytes 0x47 with the flags after them every 188
        // bytes, where MPEG-TS packets would start, as any frame's data may.
        const std::size_t second = packets[1].first;
        std::string marked = bytes.substr(0, second + 4);
        for (std::size_t at = 40; at + 3 < second; at += 188) {
            marked[at] = '\x47';
            marked[at + 3] = static_cast<char>(marked[at + 3] | 0x30);
        }
        EXPECT_EQ(probedFormat(marked, name), "mpegts") << name;
        expectDamaged(write("marked-" + name, marked), name + " marked as MPEG-TS");
        // The whole stream still reads.
        try {
            platform::readMetadataItems(path);
        } catch (const MediaError& error) {
            ADD_FAILURE() << name << ": " << error.description();
        }
    }
    // Not every stream's frames happen to look like another format's; these ADTS ones do.
    EXPECT_GT(takenForAnother["noise.aac"], 0);
}

TEST_F(MediaFileTest, AnEmptyFileIsCutShortWhateverItsName) {
    for (const char* name : {"empty", "empty.m4a", "empty.mp3", "empty.wav", "empty.wv",
                             "empty.tta", "empty.mkv", "empty.ogg", "empty.txt", ".hidden"}) {
        const auto path = write(name, "");
        try {
            platform::readMetadataItems(path);
            ADD_FAILURE() << name << " was read";
        } catch (const MediaError& error) {
            EXPECT_EQ(error.description(), path.string() + ": damaged or cut short (it is empty)");
        }
    }
}

TEST_F(MediaFileTest, TheWholeFileOfEveryFormatReadsWithEveryTag) {
    const std::map<std::string, std::string> written{
        {"title", "Song"}, {"artist", "Someone"}, {"comment", std::string(300, 'x')}};
    struct Case {
        Made file;
        // The tags its format keeps: all that were written unless named.
        std::vector<std::string> kept{"title", "artist", "comment"};
    };
    const std::vector<std::string> none;
    std::vector<Case> cases{
        {{"song.m4a", {}}},
        {{"faststart.m4a", {"-movflags", "+faststart"}}},
        {{"fragmented.m4a", {"-movflags", "frag_keyframe+empty_moov"}}},
        {{"film.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, true}},
        {{"film.mov", {"-c:v", "mjpeg", "-c:a", "pcm_s16be"}, true}},
        {{"film.mkv", {"-c:v", "mpeg4"}, true}},
        {{"film.webm", {"-c:v", "libvpx", "-c:a", "libvorbis"}, true}},
        {{"film.avi", {"-c:v", "mpeg4", "-c:a", "mp2"}, true}},
        {{"film.ts", {"-c:v", "mpeg4", "-c:a", "mp2"}, true}, none},
        {{"song.wav", {}}},
        {{"rf64.wav", {"-rf64", "always"}}},
        {{"song.w64", {}}, none},
        {{"song.aiff", {}}, {"title", "comment"}},
        {{"song.caf", {}}},
        {{"song.au", {}}, {"title", "artist"}},
        {{"song.wv", {}}},
        {{"song.tta", {}}},
        {{"song.flac", {}}},
        {{"song.ogg", {}}},
        {{"song.opus", {}}},
        {{"song.mp3", {}}},
        {{"id3v1.mp3", {"-write_id3v1", "1"}}},
        {{"noxing.mp3", {"-write_xing", "0"}}},
        {{"song.mp2", {}}, none},
        {{"song.ac3", {}}, none},
        {{"song.aac", {}}, none},
    };
    std::vector<Made> made;
    for (const Case& c : cases) {
        made.push_back(c.file);
        for (const auto& [key, value] : written) {
            made.back().arguments.insert(made.back().arguments.begin(),
                                         {"-metadata", key + "=" + value});
        }
    }
    const std::vector<std::filesystem::path> paths = makeAll(made);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        try {
            const auto read = tagsOf(paths[i]);
            for (const std::string& key : cases[i].kept) {
                EXPECT_EQ(tagNamed(read, key), written.at(key)) << made[i].name << ": " << key;
            }
        } catch (const MediaError& error) {
            ADD_FAILURE() << made[i].name << ": " << error.description();
        }
    }
}

TEST_F(MediaFileTest, WhatIsNoMediaOrCannotBeReadSaysSo) {
    struct Case {
        const char* name;
        std::filesystem::path path;
        const char* says;
    };
    const Case cases[] = {
        {"text", write("notes", "Just some notes\nabout nothing\n"),
         "cannot be read as media (Invalid data found"},
        // The kernel answers a read of its memory where nothing is mapped with EIO, as a failing
        // disk's driver does: a regular file whose read(2) fails.
        {"a failing read", "/proc/self/mem", "cannot be read as media (Input/output error)"},
    };
    for (const Case& c : cases) {
        try {
            platform::readMetadataItems(c.path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const MediaError& error) {
            EXPECT_NE(error.description().find(c.says), std::string::npos)
                << c.name << ": " << error.description();
            EXPECT_EQ(error.description().find("cut short"), std::string::npos) << c.name;
        }
    }
}

TEST_F(MediaFileTest, BytesOfNoFormatAreNoMediaWhateverTheirName) {
    auto noise = [](unsigned seed, std::size_t length) {
        std::string bytes(length, '\0');
        std::mt19937 random(seed);
        for (char& byte : bytes) byte = static_cast<char>(random());
        return bytes;
    };
    // The first frame of a real stream, the rest noise: one frame header among bytes of no
    // format, where the file begins.
    const std::string mp3 = platform::testing::readFile(makeAll(fewFrames()).front());
    ASSERT_EQ(static_cast<std::uint8_t>(mp3.at(208)), 0xFF) << "the second frame starts there";
    std::vector<std::pair<std::string, std::string>> contents{
        {"notes", "Just some notes\nabout nothing\n"},
        {"noise", noise(54, 4096)},
        {"framed", mp3.substr(0, 208) + noise(54, 4096)},
        {"framed-short", mp3.substr(0, 208) + noise(54, 100)},
    };
    // Bytes that libavformat's MPEG audio and AAC demuxers open when named so, each holding a
    // sync word or more.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        contents.push_back({"noise" + std::to_string(seed), noise(seed, 70000)});
    }
    auto errorOf = [](const std::filesystem::path& path) -> std::string {
        try {
            platform::readMetadataItems(path);
        } catch (const MediaError& error) {
            return error.description();
        }
        return "read";
    };
    for (const auto& [name, bytes] : contents) {
        const auto bare = write(name, bytes);
        EXPECT_EQ(
            errorOf(bare),
            bare.string() + ": cannot be read as media (Invalid data found when processing input)");
        for (const char* extension : {".mp3", ".m4a", ".mkv", ".ogg", ".opus", ".wav", ".aiff",
                                      ".flac", ".wv", ".tta", ".aac", ".ac3"}) {
            const auto named = write(name + extension, bytes);
            EXPECT_EQ(errorOf(named), named.string() + errorOf(bare).substr(bare.string().size()))
                << name << extension;
        }
    }
}

TEST_F(MediaFileTest, TheLibraryLogsToTheSystemLogNotToStandardError) {
    // An MP4 file without its movie box: the demuxer complains that it finds none.
    const auto broken = write("broken.mp4", std::string("\0\0\0\x14"
                                                        "ftypisom\0\0\x02\0isom"
                                                        "\0\0\0\x08"
                                                        "free",
                                                        28));
    // By default the log keeps debug lines off the terminal.
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(platform::readMetadataItems(broken), MediaError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    std::mutex lock;
    std::vector<std::string> lines;
    platform::LogHandler previous = platform::setLogHandler(
        [&](platform::LogLevel level, std::string_view source, std::string_view message) {
            std::lock_guard guard(lock);
            if (level == platform::LogLevel::debug && source == "libavformat") {
                lines.emplace_back(message);
            }
        });
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(platform::readMetadataItems(broken), MediaError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    platform::setLogHandler(previous);
    std::lock_guard guard(lock);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("moov atom not found"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().back(), '\n');
}

}  // namespace
