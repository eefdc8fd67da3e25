/*
 * Tests how a model is read from a property list or a model file: what it keeps, which malformed
 * or unsupported input makes it fail, and which changes alter its fingerprint. Model files are
 * written into a temporary directory through the shared test helpers. fromPropertyList reports a
 * bad model by throwing StoreError, while load returns null and prints the reason to standard
 * error, so the tests check both paths.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "platform/store/StoreError.h"

namespace platform {
namespace {

using storetest::attribute;
using storetest::notesModel;
using testing::TemporaryDirectory;

TEST(ManagedObjectModel, LoadsEntitiesAttributesAndConfigurations) {
    TemporaryDirectory directory;
    // The notes model on disk gives Note seven attributes, with a required title first and a
    // 32-bit rank with default 0 second; its OnlyTags configuration holds Tag alone.
    auto model = storetest::loadNotesModel(directory.path());
    ASSERT_NE(model, nullptr);
    auto note = model->entity("Note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->managedObjectClassName, "Note");
    ASSERT_EQ(note->attributes.size(), 7u);
    EXPECT_EQ(note->attributes[1].type, AttributeType::integer32);
    EXPECT_EQ(note->attributes[1].defaultValue, AttributeValue(std::int64_t{0}));
    EXPECT_FALSE(note->attributes[0].isOptional);
    EXPECT_EQ(model->entity("Tag")->managedObjectClassName, "Tag");
    ASSERT_EQ(model->entities(std::string("OnlyTags")).size(), 1u);
    EXPECT_EQ(model->entities(std::string("OnlyTags"))[0]->name, "Tag");
    // The property-list form reads back as the same model.
    auto again = ManagedObjectModel::fromPropertyList(model->propertyList());
    EXPECT_EQ(again->fingerprint(), model->fingerprint());
}

// Every kind of bad model file gives no model.
TEST(ManagedObjectModel, LoaderGivesNothingForMissingOrMalformedModels) {
    TemporaryDirectory directory;
    // Builds a model whose only entity has the given attributes; the name defaults to Note so a
    // case can vary just the entity name.
    auto withNote = [](PropertyListArray attributes, std::string name = "Note") {
        return PropertyListDictionary{
            {"entities", PropertyListArray{PropertyListDictionary{
                             {"name", std::move(name)}, {"attributes", std::move(attributes)}}}}};
    };
    // 70000 is past 32767, the largest 16-bit value, so this default cannot be held by an
    // integer16 attribute.
    PropertyListDictionary wrongDefault = attribute("rank", "integer16");
    wrongDefault.set("default", 70000);
    const struct {
        const char* what;
        std::optional<PropertyListDictionary> model;  // nullopt: raw bytes below
        // Written raw only when model is nullopt; the cases that carry a model leave it empty.
        std::string bytes;
    } cases[] = {
        {"not a property list", std::nullopt, "entities: Note"},
        {"empty file", std::nullopt, ""},
        {"no entities", PropertyListDictionary{{"configurations", PropertyListDictionary{}}}, ""},
        {"entity name with SQL",
         withNote({attribute("title", "string")}, "Note\"; DROP TABLE x; --"), ""},
        {"attribute name with a quote", withNote({attribute("ti\"tle", "string")}), ""},
        {"reserved sqlite_ name", withNote({}, "sqlite_master"), ""},
        {"unknown type", withNote({attribute("title", "text")}), ""},
        {"duplicate attribute", withNote({attribute("a", "string"), attribute("a", "boolean")}),
         ""},
        // SQL tables and columns do not tell these apart.
        {"attributes that differ only by case",
         withNote({attribute("title", "string"), attribute("Title", "string")}), ""},
        {"entities that differ only by case",
         PropertyListDictionary{
             {"entities",
              PropertyListArray{
                  PropertyListDictionary{{"name", "Note"}, {"attributes", PropertyListArray{}}},
                  PropertyListDictionary{{"name", "NOTE"}, {"attributes", PropertyListArray{}}}}}},
         ""},
        {"default out of range", withNote({wrongDefault}), ""},
        {"configuration of an unknown entity",
         PropertyListDictionary{
             {"entities", PropertyListArray{}},
             {"configurations", PropertyListDictionary{{"C", PropertyListArray{"Nope"}}}}},
         ""},
    };
    for (const auto& c : cases) {
        std::filesystem::path path;
        // Cases with a model go through writeModel under the name Bad; raw cases write Bad.momd
        // directly, so each case replaces the file of the case before it.
        if (c.model) {
            path = storetest::writeModel(directory.path(), *c.model, "Bad");
        } else {
            path = directory.path() / "Bad.momd";
            testing::writeFile(path, c.bytes);
        }
        EXPECT_EQ(ManagedObjectModel::load(path), nullptr) << c.what;
    }
    // A path that does not exist and a directory that is not a model file also give null.
    EXPECT_EQ(ManagedObjectModel::load(directory.path() / "Missing.momd"), nullptr);
    EXPECT_EQ(ManagedObjectModel::load(directory.path()), nullptr);
}

// A key the store does not read would be dropped without a word, and no one may believe that
// what it says (a relationship, a parent entity, a uniqueness constraint) holds.
TEST(ManagedObjectModel, AKeyTheStoreDoesNotSupportIsRefusedNamed) {
    TemporaryDirectory directory;
    // Level 0 puts the key on the model, 1 on entity Note and 2 on Note's first attribute title.
    // Every key gets the same value, so a refusal can only come from the key itself.
    auto withKey = [](int level, const std::string& key) {
        auto model = notesModel();
        // Note is the first entity in notesModel and title is its first attribute. These
        // references point into model, so setting through holder changes the dictionary that is
        // returned.
        auto& note = *(*model.find("entities")->array())[0].dictionary();
        auto& title = *(*note.find("attributes")->array())[0].dictionary();
        PropertyListDictionary& holder = level == 0 ? model : level == 1 ? note : title;
        holder.set(key, PropertyListArray{PropertyListDictionary{{"name", "tags"}}});
        return model;
    };
    const struct {
        int level;  // 0: the model, 1: entity Note, 2: its attribute title
        std::string key;
        std::string message;
    } cases[] = {
        {1, "relationships",
         "Entity Note has the key \"relationships\", which the store does not support"},
        {1, "parentEntity",
         "Entity Note has the key \"parentEntity\", which the store does not support"},
        {1, "uniquenessConstraints",
         "Entity Note has the key \"uniquenessConstraints\", which the store does not support"},
        {2, "unique",
         "Entity Note attribute title has the key \"unique\", which the store does not support"},
        {0, "fetchRequests",
         "The model has the key \"fetchRequests\", which the store does not support"},
        {1, "a\nkey", "Entity Note has a key, which the store does not support"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            // This call must throw; reaching the next line means the key was accepted.
            ManagedObjectModel::fromPropertyList(withKey(c.level, c.key));
            ADD_FAILURE() << "no error";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), StoreError::invalidModel);
            EXPECT_EQ(error.description(), c.message);
        }
        // A model file gives no model, and says why on standard error.
        const auto path = storetest::writeModel(directory.path(), withKey(c.level, c.key), "Bad");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ManagedObjectModel::load(path), nullptr);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(path.string()), std::string::npos) << said;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

TEST(ManagedObjectModel, FingerprintFollowsWhatRowsDependOn) {
    // Two models built from the same property list must have equal fingerprints, so the
    // fingerprint depends only on the model's content.
    auto base = ManagedObjectModel::fromPropertyList(notesModel());
    auto same = ManagedObjectModel::fromPropertyList(notesModel());
    EXPECT_EQ(base->fingerprint(), same->fingerprint());

    auto changed = notesModel();
    auto& tag = (*changed.find("entities")->array())[1];
    // Adding an attribute to Tag must change the fingerprint.
    tag.dictionary()->find("attributes")->array()->push_back(attribute("colour", "string"));
    EXPECT_NE(ManagedObjectModel::fromPropertyList(changed)->fingerprint(), base->fingerprint());

    auto retyped = notesModel();
    auto& tagAttributes =
        *(*retyped.find("entities")->array())[1].dictionary()->find("attributes")->array();
    // Keeping the name but changing the type of Tag.name must change it too.
    tagAttributes[0] = attribute("name", "binaryData");
    EXPECT_NE(ManagedObjectModel::fromPropertyList(retyped)->fingerprint(), base->fingerprint());
}

}  // namespace
}  // namespace platform
