#include <gtest/gtest.h>

#include <filesystem>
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
    std::filesystem::create_directories(folder);
    auto model = platform::storetest::notesModel();
    auto& attributes =
        *(*model.find("entities")->array())[0].dictionary()->find("attributes")->array();
    for (const auto& extra : added) attributes.push_back(extra);
    return URL::fileURL(platform::storetest::writeModel(folder, model));
}

TEST(CoreDataStackMigration, TheNextVersionOfAModelOpensTheDefaultStoreItsPredecessorWrote) {
    platform::testing::TemporaryDirectory directory;
    DataHome home(directory.path() / "data");
    const auto first = notesModelWith(directory.path() / "1", {});
    {
        CoreDataStack stack(first, true);
        platform::storetest::insertNotes(*stack.newBackgroundContext(), {"kept", "also kept"});
    }
    const auto store = platform::PersistentContainer::defaultDirectoryURL() / "Notes.sqlite";
    ASSERT_TRUE(std::filesystem::exists(store));

    auto pinned = attribute("pinned", "boolean", false);
    pinned.set("default", true);
    const auto second =
        notesModelWith(directory.path() / "2", {attribute("subtitle", "string"), pinned});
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
    auto retyped = platform::storetest::notesModel();
    (*(*retyped.find("entities")->array())[0].dictionary()->find("attributes")->array())[2] =
        attribute("score", "string");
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
    EXPECT_EQ(printed.rfind("Failed to load persistent store: ", 0), 0u) << printed;
    EXPECT_EQ(checksum(store), before);
}

TEST(CoreDataStackMigration, ExplicitSettingsAskForNoMigrationAndTheErrorNamesWhatDiffers) {
    platform::testing::TemporaryDirectory directory;
    const auto storeURL = URL::fileURL(directory.path() / "Notes.sqlite");
    auto configurationFor = [&](const URL& model) {
        return CoreDataStack::Configuration(model).with([&](auto& configuration) {
            configuration.storeOption = StoreOption::sql(SQLConfiguration(storeURL));
        });
    };
    {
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
