/*
 * Tests for CoreDataStack: building the container lazily and refusing configuration changes once
 * it is built, the registry of contexts by ContextKey, model and store failures, saving under a
 * temporary merge policy, and resetting registered entity types. Each test writes the notes model
 * into the fixture's temporary directory and points the SQL store at a file there. Row counts are
 * checked through an outside SQLite reader, so they do not depend on the stack's own fetches.
 * ResetRecorder listens for the two reset notifications a stack posts and keeps them in order, so
 * a test can compare the whole sequence.
 */
#include "Corvalo/CoreDataStack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <any>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Corvalo/ManagedObjectContextAdditions.h"
#include "Corvalo/OptionalError.h"
#include "StoreTestSupport.h"
#include "platform/system/MainBundle.h"
#include "platform/system/NotificationCenter.h"
#include "platform/store/StoreError.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/testing/TestSupport.h"

namespace corvalo {
namespace {

using platform::FetchRequest;
using platform::ManagedObjectClass;
using platform::ManagedObjectContext;
using platform::MergePolicy;
using platform::MergePolicyType;
using platform::URL;
using platform::storetest::DataHome;
using platform::storetest::Note;
using platform::storetest::pythonSql;

// An entity that the notes model does contain. Later tests register it and reset it; the
// "OnlyTags" model configuration holds only this entity.
class Tag : public platform::ManagedObject {
public:
    static constexpr std::string_view entityName = "Tag";
};
// A class whose entity the model lacks: its batch delete fails.
class Ghost : public platform::ManagedObject {
public:
    static constexpr std::string_view entityName = "Ghost";
};

// All of a test's stores, model files and counts live in the one temporary directory held by this
// fixture.
class CoreDataStackTest : public ::testing::Test {
protected:
    // Each call writes the model file again and returns its URL.
    URL modelURL() const {
        return URL::fileURL(platform::storetest::writeModel(
            directory.path(), platform::storetest::notesModel()));
    }
    URL storeURL(const std::string& name = "Notes.sqlite") const {
        return URL::fileURL(directory.path() / name);
    }
    // Builds a configuration from the model and an SQL store named after `name` in the fixture
    // directory. Tests pass other names when they need separate files.
    CoreDataStack::Configuration sqlConfiguration(const std::string& name = "Notes.sqlite") const {
        return CoreDataStack::Configuration(modelURL()).with([&](auto& configuration) {
            configuration.storeOption = StoreOption::sql(SQLConfiguration(storeURL(name)));
        });
    }
    // The row counts of the tables, one a line, read by an independent SQLite reader.
    std::string count(const std::vector<std::string>& tables) const {
        // Always reads Notes.sqlite, whatever store names the test used. For example, {"Note",
        // "Tag"} on empty tables gives "0\n0\n".
        std::vector<std::string> statements;
        for (const auto& table : tables) statements.push_back("SELECT count(*) FROM " + table);
        return pythonSql(directory.path() / "Notes.sqlite", statements).output;
    }

    platform::testing::TemporaryDirectory directory;
};

// Notifications of the stack, as "type:<entity>" and "types", in the order posted.
class ResetRecorder {
public:
    // Both closures capture `this`. The recorder must therefore stay alive as long as the stack
    // may post, and its two Cancellable tokens are kept for that time.
    explicit ResetRecorder(const CoreDataStack& stack) {
        auto& center = platform::NotificationCenter::defaultCenter();
        type_ = center.addObserver(std::string(CoreDataStack::didResetRegisteredTypeNotification),
                                   &stack, [this](const platform::Notification& notification) {
                                       // at() throws std::out_of_range if the key is missing, and
                                       // any_cast throws std::bad_any_cast if the value is not a
                                       // ManagedObjectClass. Either one fails the test.
                                       auto cls = std::any_cast<ManagedObjectClass>(
                                           notification.userInfo.at("ResetType"));
                                       posted.push_back("type:" + cls.entityName());
                                   });
        types_ = center.addObserver(std::string(CoreDataStack::didResetRegisteredTypesNotification),
                                    &stack, [this](const platform::Notification& notification) {
                                        // The closing notification carries no user info, unlike
                                        // the per-type one.
                                        EXPECT_TRUE(notification.userInfo.empty());
                                        posted.push_back("types");
                                    });
    }
    std::vector<std::string> posted;

private:
    platform::Cancellable type_;
    platform::Cancellable types_;
};

// Before the first build, setConfiguration replaces the configuration. After the build, every
// change is refused with a printed warning.
TEST_F(CoreDataStackTest, BuildsLazilyAndRefusesConfigurationAfterTheBuild) {
    CoreDataStack stack(sqlConfiguration("first.sqlite"));
    // Nothing is built yet: the registry is unusable and the configuration may change.
    EXPECT_THROW(stack.registeredContext(ContextKey::main), CoreDataStackError);
    stack.setConfiguration(sqlConfiguration("second.sqlite"));
    // The build opens only the store of the configuration current at that moment.
    stack.container();
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "first.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(directory.path() / "second.sqlite"));

    ::testing::internal::CaptureStdout();
    stack.setConfiguration(sqlConfiguration("third.sqlite"));
    stack.modifyConfiguration(
        [](auto& configuration) { configuration.mainContextAutomaticallyMergeChanges = false; });
    // One warning line per refused call: one for setConfiguration and one for modifyConfiguration.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Warning: Trying to update CoreDataStack configuration AFTER container has "
                  "already been configured!\n"
                  "Warning: Trying to update CoreDataStack configuration AFTER container has "
                  "already been configured!\n");
    // Both refused changes left the built configuration as it was.
    EXPECT_EQ(stack.configuration().storeOption.sqlConfiguration()->storeURL,
              storeURL("second.sqlite"));
    EXPECT_TRUE(stack.configuration().mainContextAutomaticallyMergeChanges);
}

TEST_F(CoreDataStackTest, TheFirstBuildRegistersTheMainAndTheGlobalContext) {
    // Passing true as the second argument builds the container inside the constructor.
    CoreDataStack stack(sqlConfiguration().with([](auto& configuration) {
        configuration.mainContextDefaultMergePolicy = MergePolicyType::mergeByPropertyStoreTrump;
        configuration.newBackgroundContextDefaultMergePolicy = MergePolicyType::overwrite;
    }),
                        true);
    auto contexts = stack.consistentContexts();
    ASSERT_EQ(contexts.size(), 2u);
    // The raw strings of ContextKey::main and ContextKey::global are these two values, because the
    // lookups by raw string find the same contexts.
    auto main = contexts.at(ContextKey{"coredatastack.contextkey.main"});
    auto global = contexts.at(ContextKey{"coredatastack.contextkey.global"});
    EXPECT_EQ(main, stack.mainContext());
    EXPECT_EQ(main->concurrencyType(), ManagedObjectContext::ConcurrencyType::mainQueue);
    EXPECT_TRUE(main->automaticallyMergesChangesFromParent());
    // The main context takes the main merge policy. The global context and every new background
    // context take the background policy.
    EXPECT_EQ(mergePolicyType(*main), MergePolicyType::mergeByPropertyStoreTrump);
    EXPECT_EQ(global->concurrencyType(), ManagedObjectContext::ConcurrencyType::privateQueue);
    EXPECT_EQ(mergePolicyType(*global), MergePolicyType::overwrite);
    EXPECT_EQ(mergePolicyType(*stack.newBackgroundContext()), MergePolicyType::overwrite);
    // Each call to newBackgroundContext makes a fresh context; none is registered.
    EXPECT_NE(stack.newBackgroundContext(), stack.newBackgroundContext());

    // A rebuilt container keeps the contexts registered before.
    stack.configureContainer();
    EXPECT_EQ(stack.registeredContext(ContextKey::main), main);
    EXPECT_EQ(stack.registeredContext(ContextKey::global), global);
}

TEST_F(CoreDataStackTest, ConcurrentFirstAccessesBuildOneContainer) {
    // Two stacks share the process-wide lock; each builds its own container exactly once.
    CoreDataStack first(sqlConfiguration("first.sqlite"));
    CoreDataStack second(sqlConfiguration("second.sqlite"));
    std::vector<std::shared_ptr<platform::PersistentContainer>> seen(8);
    std::vector<std::thread> threads;
    // Eight threads. Even indices use `first` and odd ones use `second`. Indices 2, 3, 6 and 7
    // first go through consistentContext, so one path reaches the build through the registry and
    // another through containerOrThrow.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            auto& stack = i % 2 == 0 ? first : second;
            // A second build would replace the container that earlier callers got.
            if (i % 4 >= 2) stack.consistentContext(nullptr, ContextKey{"shared"});
            seen[i] = stack.containerOrThrow();
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Every thread must have seen its stack's final container. If a build had run twice, the
        // earlier threads would hold a replaced container.
        EXPECT_EQ(seen[i], (i % 2 == 0 ? first : second).containerOrThrow());
    }
    EXPECT_NE(first.containerOrThrow(), second.containerOrThrow());
    // The three keys are main, global and "shared". "shared" is registered once even though two
    // threads on `first` asked for it.
    EXPECT_EQ(first.consistentContexts().size(), 3u);
}

TEST_F(CoreDataStackTest, RegistryKeepsTheFirstContextOfAKey) {
    CoreDataStack stack(sqlConfiguration().with([](auto& configuration) {
        configuration.newBackgroundContextDefaultMergePolicy = MergePolicyType::overwrite;
    }));
    try {
        stack.registeredContext(ContextKey::main);
        ADD_FAILURE() << "no container yet";
    } catch (const CoreDataStackError& error) {
        // as<T>() returns null when the error is of another case, so this checks which case was
        // thrown.
        EXPECT_NE(error.as<CoreDataStackError::CoreDataStackNeverConfigured>(), nullptr);
    }
    // Deregistering also needs a built container.
    EXPECT_THROW(stack.deregisterContext(ContextKey{"editor"}), CoreDataStackError);

    const ContextKey editor{"editor"};
    // Asking for an unregistered key with nullptr makes a new context under that key. Its merge
    // policy is not the background default.
    auto first = stack.consistentContext(nullptr, editor);
    EXPECT_EQ(mergePolicyType(*first), MergePolicyType::error);  // left alone
    auto offered = stack.newBackgroundContext();
    // Once a key is taken, the context offered for it is ignored and the first one is returned.
    EXPECT_EQ(stack.consistentContext(offered, editor), first);
    EXPECT_EQ(stack.registeredContext(editor), first);

    auto global = stack.registeredContext(ContextKey::global);
    stack.deregisterContext(ContextKey::global);
    // After deregistration the key is free, so a new global context is made.
    auto replacement = stack.consistentContext(nullptr, ContextKey::global);
    EXPECT_NE(replacement, global);

    ::testing::internal::CaptureStdout();
    // The main context is protected: the call only prints and the registry keeps it.
    stack.deregisterContext(ContextKey::main);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot deregister main (view) context\n");
    EXPECT_EQ(stack.registeredContext(ContextKey::main), stack.mainContext());

    stack.deregisterContext(editor);
    stack.deregisterContext(editor);  // a missing entry is no error
    try {
        stack.registeredContext(editor);
        ADD_FAILURE() << "the key was removed";
    } catch (const CoreDataStackError& error) {
        auto missing = error.as<CoreDataStackError::NoContextRegistered>();
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing->forKey, editor);
        // The description shows the raw value of the key.
        EXPECT_EQ(error.description(),
                  "CoreDataStack.Error.noContextRegistered(forKey: editor)");
    }
}

TEST_F(CoreDataStackTest, ModelFailuresAtConstructionAndAtTheFirstAccess) {
    auto notAModel = directory.path() / "Broken.momd";
    platform::testing::writeFile(notAModel, "not a property list");
    const auto brokenURL = URL::fileURL(notAModel);

    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // Each case must throw CantFindObjectModel carrying the broken URL, whichever call triggers
    // the build.
    CoreDataStackError::Case observed = CoreDataStackError::ContainerAlreadyConfigured{};
    const std::vector<Case> cases{
        {"at construction", [&] { CoreDataStack stack(brokenURL, true); }},
        {"at the first access",
         [&] {
             CoreDataStack stack(brokenURL, false);  // made all the same
             stack.containerOrThrow();
         }},
        {"in a reset", [&] {
             CoreDataStack stack(brokenURL);
             // With a type registered, the reset needs the container, so it triggers the build.
             // With nothing registered, a reset does not build.
             stack.registerModel<Note>();
             stack.resetRegisteredTypes();
         }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.make();
            ADD_FAILURE() << "no error";
        } catch (const CoreDataStackError& error) {
            auto missing = error.as<CoreDataStackError::CantFindObjectModel>();
            ASSERT_NE(missing, nullptr);
            EXPECT_EQ(missing->at, brokenURL);
        }
    }
    // A model URL that reaches nothing: the reachability check's error.
    EXPECT_THROW(CoreDataStack(URL::fileURL(directory.path() / "Missing.momd")), platform::Error);
}

TEST_F(CoreDataStackTest, ModelByNameComesFromTheMainBundleResources) {
    // The process id makes the resource name unique to this run.
    const std::string name = "CoreDataStackTest" + std::to_string(getpid());
    for (const auto& make : std::vector<std::function<void()>>{
             [&] { CoreDataStack::Configuration::fromModelName(name); },
             [&] { CoreDataStack::fromModelName(name); }}) {
        try {
            make();
            ADD_FAILURE() << "no such resource";
        } catch (const OptionalError<URL>& error) {
            // A lookup that finds no resource throws OptionalError<URL> with no message, both from
            // the Configuration factory and from the stack factory.
            EXPECT_EQ(error.message(), std::nullopt);
            EXPECT_EQ(error.description(), "OptionalError.nilValue of URL");
        }
    }

    // The test program's bundle is its own directory; only what the test adds there goes again.
    const auto contents = platform::mainBundleLocation() / "Contents";
    const auto resources = contents / "Resources";
    const bool hadContents = std::filesystem::exists(contents);
    // Whether each folder existed beforehand decides what the cleanup below removes.
    const bool madeResources = std::filesystem::create_directories(resources);
    auto file = platform::storetest::writeModel(resources, platform::storetest::notesModel(), name);
    auto configuration = CoreDataStack::Configuration::fromModelName(name);
    EXPECT_EQ(configuration.modelURL, URL::fileURL(file));
    // A configuration made from a model name defaults to an SQL store.
    EXPECT_TRUE(configuration.storeOption.isSql());
    std::filesystem::remove(file);
    // Removes the whole Contents folder only if the test made it. Otherwise it removes only a
    // Resources folder the test added.
    if (!hadContents) {
        std::filesystem::remove_all(contents);
    } else if (madeResources) {
        std::filesystem::remove(resources);
    }
}

TEST_F(CoreDataStackTest, StoreOptionsDecideWhereTheStoreLies) {
    platform::testing::TemporaryDirectory dataHome;
    // Under DataHome the default store lies at <dataHome>/<executable file name>/Notes.sqlite, as
    // defaultFile spells out.
    DataHome home(dataHome.path());
    const auto program = platform::testing::selfExecutable();
    const auto defaultFile = dataHome.path() / std::filesystem::path(program).filename() /
                             "Notes.sqlite";

    {  // In memory: the store is recorded at /dev/null and nothing is opened.
        CoreDataStack stack(CoreDataStack::Configuration(modelURL()).with(
                                [](auto& c) { c.storeOption = StoreOption::inMemory(); }),
                            true);
        auto stores = stack.container()->persistentStoreCoordinator()->persistentStores();
        ASSERT_EQ(stores.size(), 1u);
        EXPECT_EQ(stores[0]->type(), platform::inMemoryStoreType);
        EXPECT_EQ(stores[0]->url(), "/dev/null");
        EXPECT_EQ(stores[0]->configurationName(), std::nullopt);
        // An in-memory store leaves the data home empty.
        EXPECT_TRUE(std::filesystem::is_empty(dataHome.path()));
    }
    {  // Explicit settings: the file, the model configuration and the options they name.
        auto settings = SQLConfiguration(storeURL("tags.sqlite")).with([](auto& c) {
            c.modelConfiguration = "OnlyTags";
            c.pragmas = platform::PropertyListDictionary{{"cache_size", 100}};
        });
        CoreDataStack stack(CoreDataStack::Configuration(modelURL()).with(
                                [&](auto& c) { c.storeOption = StoreOption::sql(settings); }),
                            true);
        auto stores = stack.container()->persistentStoreCoordinator()->persistentStores();
        ASSERT_EQ(stores.size(), 1u);
        EXPECT_EQ(stores[0]->url(), directory.path() / "tags.sqlite");
        EXPECT_EQ(stores[0]->configurationName(), "OnlyTags");
        // The OnlyTags configuration limits the store to the Tag entity.
        ASSERT_EQ(stores[0]->entities().size(), 1u);
        EXPECT_EQ(stores[0]->entities()[0]->name, "Tag");

        // A refused option fails the build; nothing is kept and the next access tries again.
        settings.pragmas = platform::PropertyListDictionary{{"cache size; DROP", 1}};
        CoreDataStack refused(CoreDataStack::Configuration(modelURL()).with(
            [&](auto& c) { c.storeOption = StoreOption::sql(settings); }));
        EXPECT_THROW(refused.containerOrThrow(), platform::StoreError);
        // A failed build is not cached. Each access tries again and throws again, and the registry
        // stays unbuilt.
        EXPECT_THROW(refused.containerOrThrow(), platform::StoreError);
        EXPECT_THROW(refused.registeredContext(ContextKey::main), CoreDataStackError);
    }
    {  // Custom: the procedure attaches the store; its error reaches the caller.
        CoreDataStack failing(CoreDataStack::Configuration(modelURL()).with([](auto& c) {
            c.storeOption = StoreOption::custom(
                [](platform::PersistentContainer&) { throw std::runtime_error("refused"); });
        }));
        // The custom procedure's own exception reaches the caller unchanged, as
        // std::runtime_error.
        EXPECT_THROW(failing.containerOrThrow(), std::runtime_error);
        EXPECT_THROW(failing.registeredContext(ContextKey::main), CoreDataStackError);
    }
    {  // The default store: a file named after the model in the default directory.
        CoreDataStack stack(modelURL(), true);
        EXPECT_TRUE(std::filesystem::exists(defaultFile));
        EXPECT_EQ(stack.container()->name(), "Notes");
    }
    {  // A default store that cannot load is reported and thrown, and no container is kept.
        std::filesystem::remove_all(dataHome.path() / std::filesystem::path(program).filename());
        // A plain file where the store folder must go makes the default store fail to load.
        platform::testing::writeFile(
            dataHome.path() / std::filesystem::path(program).filename(), "a file, not a folder");
        CoreDataStack stack(modelURL());
        ::testing::internal::CaptureStdout();
        EXPECT_THROW(stack.containerOrThrow(), std::exception);
        // rfind with position 0 returns 0 only when the output starts with the prefix.
        EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind(
                      "Failed to load persistent store: ", 0),
                  0u);
        EXPECT_THROW(stack.registeredContext(ContextKey::main), CoreDataStackError);
    }
}

TEST_F(CoreDataStackTest, SaveUnderATemporaryPolicyRestoresThePreviousOne) {
    CoreDataStack stack(sqlConfiguration(), true);
    platform::storetest::insertNotes(*stack.mainContext(), {"a"});
    auto context = stack.newBackgroundContext();
    std::shared_ptr<Note> note;
    // This context now holds the note as it was before the other writer's change.
    context->performAndWait([&] { note = context->fetch<Note>(FetchRequest::of<Note>()).front(); });
    // Another writer changes the row, so the next save conflicts.
    auto other = stack.newBackgroundContext();
    // Saving "theirs" from a second context makes the first context's copy stale, so its next save
    // conflicts.
    other->performAndWait([&] {
        other->fetch<Note>(FetchRequest::of<Note>()).front()->setTitle("theirs");
        other->save();
    });

    struct Case {
        const char* name;
        std::shared_ptr<const MergePolicy> before;
        bool fails;
    };
    const auto ownPolicy = std::make_shared<const MergePolicy>(MergePolicyType::error);
    const std::vector<Case> cases{
        {"shared error policy, resolved under rollback", MergePolicy::errorPolicy(), false},
        {"a policy of the caller's, failing save", ownPolicy, true},
        {"shared error policy, failing save", MergePolicy::errorPolicy(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context->setMergePolicy(c.before);
        context->performAndWait([&] {
            if (c.fails) {
                // This save fails whatever the merge policy is.
                context->insert<Note>();  // its required title is missing
            } else {
                note->setTitle("mine");
            }
        });
        ::testing::internal::CaptureStdout();
        if (c.fails) {
            EXPECT_THROW(stack.save(*context, MergePolicyType::rollback), platform::StoreError);
            EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("error saving context: ", 0),
                      0u);
            // Rolling back drops the invalid insert so it does not carry into the next case.
            context->performAndWait([&] { context->rollback(); });
        } else {
            // Under the rollback policy the conflict is resolved quietly, and the store keeps
            // "theirs".
            stack.save(*context, MergePolicyType::rollback);
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        }
        EXPECT_EQ(context->mergePolicy(), c.before);
    }
    // Only "theirs" is left, so no case wrote "mine".
    EXPECT_EQ(platform::storetest::noteTitles(*stack.newBackgroundContext()),
              std::vector<std::string>{"theirs"});
}

TEST_F(CoreDataStackTest, ObjectsSurviveOnTheFileAndResetEmptiesTheTables) {
    {
        CoreDataStack stack(sqlConfiguration());
        auto main = stack.mainContext();
        platform::storetest::insertNotes(*main, {"a", "b"});
        auto watched = main->fetch<Note>(FetchRequest::of<Note>()).front();

        // A background save reaches the main context by automatic merging.
        auto background = stack.newBackgroundContext();
        background->performAndWait([&] {
            auto notes = background->fetch<Note>(FetchRequest::of<Note>());
            notes.front()->setTitle("a2");
            background->insertNewObject("Tag")->setValue("name", std::string("work"));
        });
        stack.save(*background);
        // The test waits on the main executor until the merge of the background save reaches the
        // watched object.
        platform::MainExecutor::shared().runUntil([&] { return watched->title() == "a2"; });
    }
    // The first stack was destroyed at the end of the block. The reopened stack reads the same
    // file, so the data survived on disk.
    CoreDataStack reopened(sqlConfiguration());
    EXPECT_EQ(platform::storetest::noteTitles(*reopened.mainContext()),
              (std::vector<std::string>{"a2", "b"}));
    EXPECT_EQ(count({"Tag"}), "1\n");

    auto kept = reopened.mainContext()->fetch<Note>(FetchRequest::of<Note>());
    reopened.registerModel<Note>();
    reopened.registerModel<Tag>();
    // Registering Note a second time adds nothing; the order of first registration is kept.
    reopened.registerModel<Note>();
    ASSERT_EQ(reopened.registeredModels(),
              (std::vector<ManagedObjectClass>{ManagedObjectClass::of<Note>(),
                                               ManagedObjectClass::of<Tag>()}));
    ResetRecorder recorder(reopened);
    reopened.resetRegisteredTypes();
    // One per-type notification for each registered class in registration order, then the closing
    // one.
    EXPECT_EQ(recorder.posted, (std::vector<std::string>{"type:Note", "type:Tag", "types"}));
    EXPECT_EQ(count({"Note", "Tag"}), "0\n0\n");
    // The deletion was merged into the main context.
    EXPECT_EQ(kept.front()->managedObjectContext(), nullptr);
    EXPECT_TRUE(reopened.mainContext()->fetch(FetchRequest::of<Note>()).empty());
}

TEST_F(CoreDataStackTest, ResetNotificationsAndFailures) {
    {  // Nothing registered: no container is built, only the closing notification.
        CoreDataStack stack(sqlConfiguration("untouched.sqlite"));
        ResetRecorder recorder(stack);
        stack.resetRegisteredTypes();
        // Even with nothing to reset, the closing notification is posted.
        EXPECT_EQ(recorder.posted, std::vector<std::string>{"types"});
        EXPECT_THROW(stack.registeredContext(ContextKey::main), CoreDataStackError);
        EXPECT_FALSE(std::filesystem::exists(directory.path() / "untouched.sqlite"));
    }
    CoreDataStack stack(sqlConfiguration());
    platform::storetest::insertNotes(*stack.mainContext(), {"a"});
    auto context = stack.newBackgroundContext();
    context->performAndWait([&] {
        context->insertNewObject("Tag")->setValue("name", std::string("kept"));
        context->save();
    });

    // A class that was never registered is reset all the same, and stays unregistered.
    ResetRecorder single(stack);
    // A single-type reset deletes that type's rows and posts only its per-type notification,
    // without the closing one.
    stack.resetRegisteredType(ManagedObjectClass::of<Tag>());
    EXPECT_EQ(single.posted, std::vector<std::string>{"type:Tag"});
    EXPECT_TRUE(stack.registeredModels().empty());
    EXPECT_EQ(count({"Tag"}), "0\n");
    // Puts a Tag row back so the failing reset below can be seen to leave it alone.
    context->performAndWait([&] {
        context->insertNewObject("Tag")->setValue("name", std::string("kept"));
        context->save();
    });

    // The failure of the second class stops the loop after its own notification.
    stack.registerModel<Note>();
    // Ghost's entity is missing from the model, so its deletion throws.
    stack.registerModel<Ghost>();
    stack.registerModel<Tag>();
    ResetRecorder recorder(stack);
    EXPECT_THROW(stack.resetRegisteredTypes(), platform::StoreError);
    // The closing "types" notification is still posted after the throw. Note was emptied before
    // the failure, and Tag was never reached.
    EXPECT_EQ(recorder.posted,
              (std::vector<std::string>{"type:Note", "type:Ghost", "types"}));
    EXPECT_EQ(count({"Note", "Tag"}), "0\n1\n");
}

}  // namespace
}  // namespace corvalo
