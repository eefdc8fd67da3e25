/*
 * Tests how the stack opens an existing store after its model has changed. Model files are written
 * to temporary folders by extending the notes model, and stores are filled and read back through
 * background contexts. A store at the default location opens under a model with added attributes
 * and survives a trip back to the older model and forward again. A type change, or any change when
 * the SQL store is set explicitly, fails with an error that names the difference and leaves the
 * file untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Corvalo/CoreDataStack.h"
#include "StoreTestSupport.h"
#include "platform/store/StoreError.h"
#include "platform/testing/TestSupport.h"

namespace corvalo {
namespace {

using platform::PropertyListArray;
using platform::PropertyListDictionary;
using platform::URL;
using platform::storetest::attribute;
using platform::storetest::checksum;
using platform::storetest::DataHome;

// The notes model with more attributes on Note, written as "Notes.momd" in its own folder.
URL notesModelWith(const std::filesystem::path& folder,
                   const std::vector<PropertyListDictionary>& added) {
    // The folder is created before the model file is written into it.
    std::filesystem::create_directories(folder);
    auto model = platform::storetest::notesModel();
    auto& attributes =
        *(*model.find("entities")->array())[0].dictionary()->find("attributes")->array();
    for (const auto& extra : added) attributes.push_back(extra);
    return URL::fileURL(platform::storetest::writeModel(folder, model));
}

TEST(CoreDataStackMigration, TheNextVersionOfAModelOpensTheDefaultStoreItsPredecessorWrote) {
    platform::testing::TemporaryDirectory directory;
    // home stays alive for the whole test, around every use of the default store directory.
    DataHome home(directory.path() / "data");
    const auto first = notesModelWith(directory.path() / "1", {});
    {
        CoreDataStack stack(first, true);
        platform::storetest::insertNotes(*stack.newBackgroundContext(), {"kept", "also kept"});
    }
    const auto store = platform::PersistentContainer::defaultDirectoryURL() / "Notes.sqlite";
    ASSERT_TRUE(std::filesystem::exists(store));

    // pinned defaults to true, so notes stored before it existed read back as pinned, while the
    // note inserted as "new" sets it to false.
    auto pinned = attribute("pinned", "boolean", false);
    pinned.set("default", true);
    const auto second =
        notesModelWith(directory.path() / "2", {attribute("subtitle", "string"), pinned});
    // Opening twice shows that the upgraded store opens again cleanly. The first pass adds a note
    // and sets subtitles; the second pass changes nothing.
    for (int opening = 0; opening < 2; ++opening) {
        CoreDataStack stack(second);
        ASSERT_NO_THROW(stack.containerOrThrow()) << "opening " << opening;
        auto context = stack.newBackgroundContext();
        context->performAndWait([&] {
            for (const auto& note : context->fetch(platform::FetchRequest("Note"))) {
                EXPECT_EQ(note->get<bool>("pinned"), note->get<std::string>("title") != "new");
                if (opening == 0) note->setValue("subtitle", std::string("sub"));
            }
            if (opening == 0) {
                auto note = context->insertNewObject("Note");
                note->setValue("title", std::string("new"));
                note->setValue("pinned", false);
            }
            context->save();
        });
        EXPECT_EQ(platform::storetest::noteTitles(*context),
                  (std::vector<std::string>{"also kept", "kept", "new"}));
    }

    // A change no migration infers is reported with what changed, and the file stays as it was.
    const std::string before = checksum(store);
    // Replaces the third Note attribute, a double named score according to the expected message,
    // with a string.
    auto retyped = platform::storetest::notesModel();
    (*(*retyped.find("entities")->array())[0].dictionary()->find("attributes")->array())[2] =
        attribute("score", "string");
    // This model is written into folder 2 again, over the earlier second model.
    const auto third = URL::fileURL(platform::storetest::writeModel(directory.path() / "2", retyped));
    CoreDataStack stack(third);
    ::testing::internal::CaptureStdout();
    try {
        stack.containerOrThrow();
        ADD_FAILURE() << "no error";
    } catch (const platform::StoreError& error) {
        EXPECT_EQ(error.code(), platform::StoreError::incompatibleModel);
        EXPECT_NE(error.description().find("Note.score changed type from double to string"),
                  std::string::npos)
            << error.description();
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // rfind at position 0 tests only for a prefix: the load failure is also printed to standard
    // output.
    EXPECT_EQ(printed.rfind("Failed to load persistent store: ", 0), 0u) << printed;
    EXPECT_EQ(checksum(store), before);
}

// A user goes back to the previous release of a program and forward again: the older model
// keeps what the newer one added, which finds it again.
TEST(CoreDataStackMigration, AnOlderModelKeepsWhatTheNewerAddedThroughTheRoundTrip) {
    platform::testing::TemporaryDirectory directory;
    DataHome home(directory.path() / "data");
    const auto first = notesModelWith(directory.path() / "1", {});
    // priority is an integer64 attribute with default 3 that the older model lacks; Folder is a
    // whole entity the older model lacks.
    auto priority = attribute("priority", "integer64", false);
    priority.set("default", 3);
    auto secondModel = platform::storetest::notesModel();
    auto& entities = *secondModel.find("entities")->array();
    auto& noteAttributes = *entities[0].dictionary()->find("attributes")->array();
    noteAttributes.push_back(priority);
    noteAttributes.push_back(attribute("colour", "string"));
    entities.push_back(PropertyListDictionary{
        {"name", "Folder"}, {"attributes", PropertyListArray{attribute("label", "string")}}});
    std::filesystem::create_directories(directory.path() / "2");
    const auto second =
        URL::fileURL(platform::storetest::writeModel(directory.path() / "2", secondModel));
    const auto store = platform::PersistentContainer::defaultDirectoryURL() / "Notes.sqlite";
    // ASSERT_NO_THROW inside this lambda returns only from the lambda. On failure the use callback
    // is skipped and the test goes on.
    auto withStack = [](const URL& model,
                        const std::function<void(platform::ManagedObjectContext&)>& use) {
        CoreDataStack stack(model);
        ASSERT_NO_THROW(stack.containerOrThrow());
        auto context = stack.newBackgroundContext();
        context->performAndWait([&] { use(*context); });
    };
    withStack(first, [](auto& context) {
        auto note = context.insertNewObject("Note");
        note->setValue("title", std::string("a"));
        context.save();
    });
    // In each round the newer model colours note "a" and adds a folder, then the older model
    // counts the notes and adds one of its own.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        withStack(second, [&](auto& context) {
            for (const auto& note : context.fetch(platform::FetchRequest("Note"))) {
                if (note->template get<std::string>("title") == "a") {
                    note->setValue("colour", "red " + std::to_string(round));
                }
            }
            context.insertNewObject("Folder")->setValue("label", "inbox " + std::to_string(round));
            context.save();
        });
        withStack(first, [&](auto& context) {
            // Round 0 sees only "a"; round 1 also sees "older 0".
            EXPECT_EQ(context.fetch(platform::FetchRequest("Note")).size(), 1u + round);
            auto note = context.insertNewObject("Note");
            note->setValue("title", "older " + std::to_string(round));
            context.save();
        });
        // Read straight from the SQLite file. Rows the older model inserted still get priority 3
        // and an empty colour, and "a" keeps the colour the newer model gave it this round.
        EXPECT_EQ(platform::storetest::sqlRows(
                      store, "SELECT title, priority, colour FROM Note ORDER BY _pk"),
                  round == 0 ? "a|3|red 0\nolder 0|3|\n" : "a|3|red 1\nolder 0|3|\nolder 1|3|\n");
    }
    // The newer model finds both folders and its colour on "a", although the older model opened
    // the store in between.
    withStack(second, [](auto& context) {
        std::vector<std::string> labels;
        for (const auto& folder : context.fetch(platform::FetchRequest("Folder"))) {
            labels.push_back(folder->template get<std::string>("label").value_or(""));
        }
        EXPECT_EQ(labels, (std::vector<std::string>{"inbox 0", "inbox 1"}));
        std::vector<std::string> notes;
        for (const auto& note : context.fetch(platform::FetchRequest("Note"))) {
            notes.push_back(
                note->template get<std::string>("title").value_or("") + "|" +
                std::to_string(note->template get<std::int64_t>("priority").value_or(-1)) + "|" +
                note->template get<std::string>("colour").value_or(""));
        }
        EXPECT_EQ(notes, (std::vector<std::string>{"a|3|red 1", "older 0|3|", "older 1|3|"}));
    });
}

// The same kind of optional string attribute that the default-location store accepted in the first
// test fails here once the SQL store is set explicitly.
TEST(CoreDataStackMigration, ExplicitSettingsAskForNoMigrationAndTheErrorNamesWhatDiffers) {
    platform::testing::TemporaryDirectory directory;
    const auto storeURL = URL::fileURL(directory.path() / "Notes.sqlite");
    auto configurationFor = [&](const URL& model) {
        return CoreDataStack::Configuration(model).with([&](auto& configuration) {
            configuration.storeOption = StoreOption::sql(SQLConfiguration(storeURL));
        });
    };
    {
        // Creates the store with the original model and closes it, leaving a file whose checksum
        // must survive the failed open.
        CoreDataStack stack(configurationFor(notesModelWith(directory.path() / "1", {})), true);
    }
    const std::string before = checksum(directory.path() / "Notes.sqlite");
    CoreDataStack stack(configurationFor(
        notesModelWith(directory.path() / "2", {attribute("subtitle", "string")})));
    try {
        stack.containerOrThrow();
        ADD_FAILURE() << "no error";
    } catch (const platform::StoreError& error) {
        EXPECT_NE(error.description().find("Note.subtitle was added"), std::string::npos)
            << error.description();
    }
    EXPECT_EQ(checksum(directory.path() / "Notes.sqlite"), before);
}

}  // namespace
}  // namespace corvalo
