/*
 * Sets up the models and stores that the migration tests start from. baseEntities returns a fresh
 * list that the editing helpers change in place, by finding, retyping or dropping an entity or
 * attribute. modelOf turns such a list into a shared read-only model. writeFirstVersion saves
 * known rows under the unchanged list. notesOf reads the notes back by title through any
 * container, so a test can open the first-version file with an edited model and compare what
 * survived.
 */
#pragma once

// Models of notes and tags as their versions change and the stores they write, for the tests of
// migrations and model versions.

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "StoreTestSupport.h"
#include "platform/store/PersistentContainer.h"

namespace platform::storetest {

using Entities = std::vector<EntityDescription>;

// Note: title (string, required), rank (integer32, default 0), score (double), created (date).
// Tag: name (string).
inline Entities baseEntities() {
    // Each call builds a new vector, so a test can edit its copy without affecting the copy
    // another test gets.
    return {
        {"Note",
         "Note",
         {{"title", AttributeType::string, false, {}},
          {"rank", AttributeType::integer32, true, std::int64_t{0}},
          {"score", AttributeType::double_, true, {}},
          {"created", AttributeType::date, true, {}}}},
        {"Tag", "Tag", {{"name", AttributeType::string, true, {}}}},
    };
}

// The entities are taken by value and moved in. Configurations map a configuration name to the
// names of its entities and default to an empty map.
inline std::shared_ptr<const ManagedObjectModel> modelOf(
    Entities entities, std::map<std::string, std::vector<std::string>> configurations = {}) {
    return std::make_shared<const ManagedObjectModel>(std::move(entities),
                                                      std::move(configurations));
}

// The returned reference points into the vector and is valid only while the vector is not resized.
// An unknown name throws logic_error instead of returning something empty, so a mistyped name in a
// test fails at once.
inline EntityDescription& entityNamed(Entities& entities, std::string_view name) {
    for (auto& entity : entities) {
        if (entity.name == name) return entity;
    }
    throw std::logic_error("no such entity");
}

// Removes every attribute with that name. A missing attribute is no error, but a missing entity
// throws through entityNamed.
inline void removeAttribute(Entities& entities, std::string_view entity,
                            std::string_view attribute) {
    std::erase_if(entityNamed(entities, entity).attributes,
                  [&](const auto& candidate) { return candidate.name == attribute; });
}

// Like entityNamed, it returns a reference into the list so a caller can change the type,
// optionality or default in place; an unknown attribute throws.
inline AttributeDescription& attributeNamed(Entities& entities, std::string_view entity,
                                            std::string_view attribute) {
    for (auto& candidate : entityNamed(entities, entity).attributes) {
        if (candidate.name == attribute) return candidate;
    }
    throw std::logic_error("no such attribute");
}

// Both flags default to true, so a test only passes false for the one it wants to turn off.
inline PropertyListDictionary migrationOptions(bool migrate = true, bool infer = true) {
    return PropertyListDictionary{
        {std::string(migratePersistentStoresAutomaticallyOption), migrate},
        {std::string(inferMappingModelAutomaticallyOption), infer}};
}

// Notes "a" (rank 0, score 1.25) and "b" (rank 1, no score), and a tag "work".
inline void writeFirstVersion(const std::filesystem::path& file) {
    // Uses the unedited base entities, so the rows are written in the first version's layout that
    // later models are compared against.
    auto container = openContainer(modelOf(baseEntities()), file);
    auto context = container->newBackgroundContext();
    // The inserts and the save run on the background context's own queue. Note b's score and
    // created, and both notes' created, stay unset.
    context->performAndWait([&] {
        auto a = context->insertNewObject("Note");
        a->setValue("title", std::string("a"));
        a->setValue("rank", std::int64_t{0});
        a->setValue("score", 1.25);
        auto b = context->insertNewObject("Note");
        b->setValue("title", std::string("b"));
        b->setValue("rank", std::int64_t{1});
        context->insertNewObject("Tag")->setValue("name", std::string("work"));
        // One save writes all three rows; until it runs, nothing from this block has reached the
        // file.
        context->save();
    });
}

// Every note by title: its rank, and the value of `attribute` when it is not empty.
inline std::map<std::string, std::pair<AttributeValue, AttributeValue>> notesOf(
    PersistentContainer& container, const std::string& attribute) {
    auto context = container.newBackgroundContext();
    // performAndWait hands back the lambda's result here, so the map is built on the context's
    // queue and returned by value.
    return context->performAndWait([&] {
        std::map<std::string, std::pair<AttributeValue, AttributeValue>> notes;
        for (const auto& note : context->fetch(FetchRequest("Note"))) {
            // Keyed by title, so of two notes with one title only the one fetched later remains; a
            // note with no title is keyed "(none)".
            notes[note->get<std::string>("title").value_or("(none)")] = {
                note->value("rank"), attribute.empty() ? AttributeValue() : note->value(attribute)};
        }
        return notes;
    });
}

}  // namespace platform::storetest
