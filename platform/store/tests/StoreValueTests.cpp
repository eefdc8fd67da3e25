/*
 * Stores fifteen doubles as both the score and the created date of Notes, then reads them back in
 * a new container over the same file. The read runs twice: once as written, and once after the
 * first pass changed each title and saved, so the second pass sees rows the update rewrote. Values
 * are compared by bit pattern.
 */
#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "platform/store/PersistentContainer.h"

namespace platform {
namespace {

using storetest::openContainer;
using testing::TemporaryDirectory;

TEST(StoreValues, EveryDoubleAndDateReadsBackBitForBit) {
    // A REAL column keeps whole-numbered values as integers, which have no negative zero.
    using limits = std::numeric_limits<double>;
    const double values[] = {-0.0,
                             0.0,
                             1.0,
                             -1.0,
                             0.1,
                             limits::denorm_min(),
                             -limits::denorm_min(),
                             limits::min(),
                             limits::max(),
                             limits::lowest(),
                             limits::infinity(),
                             -limits::infinity(),
                             9007199254740993.0,
                             -2251799813685248.0,
                             1e300};
    TemporaryDirectory directory;
    auto model = storetest::loadNotesModel(directory.path());
    const auto file = directory.path() / "Notes.sqlite";
    {
        auto container = openContainer(model, file);
        auto context = container->newBackgroundContext();
        context->performAndWait([&] {
            std::int64_t rank = 0;
            for (const double value : values) {
                auto note = context->insertNewObject("Note");
                note->setValue("title", std::string("n"));
                // The rank indexes `values`, so each fetched note finds its expected value
                // whatever order the fetch returns; the note with rank 4 expects 0.1.
                note->setValue("rank", rank++);
                note->setValue("score", value);
                note->setValue("created", Date(value));
            }
            context->save();
        });
    }
    // Read afresh from the file, and once more after an update rewrote every row.
    for (const bool update : {false, true}) {
        auto container = openContainer(model, file);
        auto context = container->newBackgroundContext();
        context->performAndWait([&] {
            auto notes = context->fetch(FetchRequest("Note"));
            // Checked first because a short result would otherwise pass every per-note check.
            ASSERT_EQ(notes.size(), std::size(values));
            for (const auto& note : notes) {
                const double expected =
                    values[static_cast<std::size_t>(note->get<std::int64_t>("rank").value())];
                const auto score = note->get<double>("score");
                const auto created = note->get<Date>("created");
                ASSERT_TRUE(score && created) << expected;
                // Bit patterns tell -0.0 from 0.0, which `==` treats as equal.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(*score), std::bit_cast<std::uint64_t>(expected))
                    << expected;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(created->timeIntervalSinceReferenceDate()),
                          std::bit_cast<std::uint64_t>(expected))
                    << expected;
                // Only the title changes, so score and created are still the stored values when
                // this save writes every row back.
                if (!update) note->setValue("title", std::string("updated"));
            }
            // This save happens only in the first pass, so the second pass reads the rewritten
            // rows and changes nothing itself.
            if (!update) context->save();
        });
    }
}

}  // namespace
}  // namespace platform
