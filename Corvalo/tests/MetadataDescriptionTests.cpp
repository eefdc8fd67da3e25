#include "Corvalo/MetadataDescription.h"

#include <gtest/gtest.h>

#include <fstream>

#include <platform/media/MediaFile.h>
#include <platform/tasks/ManualExecutor.h>
#include <platform/tasks/Spawn.h>
#include <platform/tasks/SyncWait.h>

#include "platform/testing/TestSupport.h"

namespace {

using platform::MediaTime;
using platform::MetadataItem;

// An item with whatever the test gives it; its load succeeds or fails as told.
struct GivenItem final : MetadataItem {
    std::optional<std::string> identifierValue, dataTypeValue, keyValue, commonKeyValue,
        keySpaceValue;
    MediaTime timeValue, durationValue;
    std::optional<platform::Date> startDateValue;
    Values values;
    bool loadFails = false;

    std::optional<std::string> identifier() const override { return identifierValue; }
    std::optional<std::string> dataType() const override { return dataTypeValue; }
    std::optional<std::string> key() const override { return keyValue; }
    std::optional<std::string> commonKey() const override { return commonKeyValue; }
    std::optional<std::string> keySpace() const override { return keySpaceValue; }
    MediaTime time() const override { return timeValue; }
    MediaTime duration() const override { return durationValue; }
    std::optional<platform::Date> startDate() const override { return startDateValue; }
    platform::Task<Values> loadValues() const override {
        if (loadFails) {
            throw platform::MediaError("gone");
        }
        co_return values;
    }
};

std::string describe(std::shared_ptr<const MetadataItem> item) {
    return platform::syncWait(corvalo::loadDescription(std::move(item)));
}

const char* const kFailureLines =
    "\n\tUnable to load value information.\n\tUnable to load stringValue information."
    "\n\tUnable to load numberValue information.\n\tUnable to load dateValue information."
    "\n\tUnable to load dataValue information.\n\tUnable to load extraAttributes information.";

TEST(MetadataDescriptionTest, ListsWhatIsPresentInItsOrder) {
    auto item = std::make_shared<GivenItem>();
    EXPECT_EQ(describe(item), "AVMetadataItem:");

    item->identifierValue = "format/title";
    item->values.stringValue = "Song";
    EXPECT_EQ(describe(item), "AVMetadataItem:\n\tidentifier: format/title\n\tstringValue: Song");

    item->timeValue = MediaTime::invalid();
    item->durationValue = MediaTime::make(2500, 1000);
    item->startDateValue = platform::Date(0);
    item->values.value = 42.5;
    item->values.dataValue = platform::Data{1, 2, 3};
    item->values.extraAttributes = std::map<std::string, std::string>{{"lang", "en"}};
    EXPECT_EQ(describe(item),
              "AVMetadataItem:\n\tidentifier: format/title\n\tduration: {2500/1000 = 2.500}"
              "\n\tstartDate: 2001-01-01 00:00:00 +0000\n\tvalue: 42.5\n\tstringValue: Song"
              "\n\tdataValue: 3 bytes\n\textraAttributes: [\"lang\": \"en\"]");

    item->loadFails = true;
    EXPECT_EQ(describe(item),
              std::string("AVMetadataItem:\n\tidentifier: format/title\n\tduration: {2500/1000 = "
                          "2.500}\n\tstartDate: 2001-01-01 00:00:00 +0000") +
                  kFailureLines);
}

class MediaFileTest : public ::testing::Test {
protected:
    std::filesystem::path write(const char* name, const std::string& bytes) {
        auto path = directory_.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A WAV file of 4 silent samples with a LIST INFO chunk naming a title and an artist.
    std::string taggedWav() {
        auto le32 = [](std::uint32_t v) {
            return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                               static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
        };
        auto le16 = [](std::uint16_t v) {
            return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
        };
        auto infoEntry = [&](const char* id, std::string text) {
            text.push_back('\0');
            if (text.size() % 2) text.push_back('\0');
            return std::string(id) + le32(static_cast<std::uint32_t>(text.size())) + text;
        };
        std::string fmt =
            "fmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
        std::string info = "INFO" + infoEntry("INAM", "Quiet Song") + infoEntry("IART", "Nobody");
        std::string list = "LIST" + le32(static_cast<std::uint32_t>(info.size())) + info;
        std::string data = "data" + le32(8) + std::string(8, '\0');
        std::string body = "WAVE" + fmt + list + data;
        return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
    }

    platform::testing::TemporaryDirectory directory_;
};

TEST_F(MediaFileTest, DescribesTheTagsAndChaptersOfRealFiles) {
    auto wav = write("song.wav", taggedWav());
    auto items = platform::readMetadataItems(wav);
    std::vector<std::string> descriptions;
    for (const auto& item : items) descriptions.push_back(describe(item));
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(descriptions[0],
              "AVMetadataItem:\n\tidentifier: format/title\n\tdataType: text\n\tkey: title"
              "\n\tcommonKey: title\n\tkeySpace: format\n\tvalue: Quiet Song"
              "\n\tstringValue: Quiet Song");
    EXPECT_NE(descriptions[1].find("\n\tcommonKey: artist\n"), std::string::npos);

    auto chapters = write("book.txt",
                          ";FFMETADATA1\ntitle=Book\ndate=2024-05-06\n"
                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=5000\ntitle=Intro\n"
                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=5000\nEND=12500\ntitle=42\n");
    items = platform::readMetadataItems(chapters);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(describe(items[1]),
              "AVMetadataItem:\n\tidentifier: format/date\n\tdataType: text\n\tkey: date"
              "\n\tcommonKey: creationDate\n\tkeySpace: format\n\tvalue: 2024-05-06"
              "\n\tstringValue: 2024-05-06\n\tdateValue: 2024-05-06 00:00:00 +0000");
    EXPECT_EQ(describe(items[3]),
              "AVMetadataItem:\n\tidentifier: chapter/1/title\n\tdataType: text\n\tkey: 1/title"
              "\n\tcommonKey: title\n\tkeySpace: chapter\n\ttime: {5000/1000 = 5.000}"
              "\n\tduration: {7500/1000 = 7.500}\n\tvalue: 42\n\tstringValue: 42"
              "\n\tnumberValue: 42");

    // The values are read again when loaded: a file gone since gives the failure lines.
    std::filesystem::remove(chapters);
    EXPECT_EQ(describe(items[0]),
              std::string("AVMetadataItem:\n\tidentifier: format/title\n\tdataType: text"
                          "\n\tkey: title\n\tcommonKey: title\n\tkeySpace: format") +
                  kFailureLines);
}

TEST_F(MediaFileTest, ACancelledLoadGivesTheFailureLines) {
    auto items = platform::readMetadataItems(write("song.wav", taggedWav()));
    // Held on a queue of the test's own until cancelled, so the load starts cancelled.
    platform::ManualExecutor queue;
    auto handle = platform::spawn([item = items[0]]() { return corvalo::loadDescription(item); },
                                  {.executor = &queue});
    handle.cancel();
    ASSERT_TRUE(platform::testing::pollUntil([&] {
        queue.runUntilIdle();
        return handle.isDone();
    })) << "the cancelled load never ended";
    std::string description = platform::syncWait(handle);
    EXPECT_NE(description.find(kFailureLines), std::string::npos) << description;
}

TEST_F(MediaFileTest, ACutFileIsDamagedAndItsItemsNoLongerLoad) {
    const std::string whole = taggedWav();
    const auto song = write("song.wav", whole);
    const auto items = platform::readMetadataItems(song);
    ASSERT_EQ(items.size(), 2u);
    // Cut by a byte: the tags before the cut are all there, but the file is no longer whole.
    write("song.wav", whole.substr(0, whole.size() - 1));
    try {
        platform::readMetadataItems(song);
        ADD_FAILURE() << "a cut file was read";
    } catch (const platform::MediaError& error) {
        EXPECT_EQ(error.description(),
                  song.string() + ": damaged or cut short (its wav data is incomplete)");
    }
    for (const auto& item : items) {
        EXPECT_NE(describe(item).find(kFailureLines), std::string::npos) << *item->identifier();
    }
}

TEST_F(MediaFileTest, WhatIsNotMediaIsAClearError) {
    ASSERT_EQ(mkfifo((directory_.path() / "fifo").c_str(), 0600), 0);
    for (auto path : {write("noise.bin", std::string(64, '\x01')), directory_.path() / "fifo",
                      directory_.path() / "missing", directory_.path()}) {
        try {
            platform::readMetadataItems(path);
            ADD_FAILURE() << path;
        } catch (const platform::MediaError& error) {
            EXPECT_NE(error.description().find(path.string()), std::string::npos);
        }
    }
}

}  // namespace
