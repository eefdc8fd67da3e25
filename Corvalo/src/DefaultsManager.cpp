#include "Corvalo/DefaultsManager.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/system/NotificationCenter.h"
#include "platform/tasks/MainExecutor.h"

namespace corvalo {

namespace detail {

// The coders of every property-list coded key, made once and shared, also across threads (they
// hold nothing but their settings).
const platform::PropertyListEncoder& defaultsEncoder() {
    static const platform::PropertyListEncoder encoder;
    return encoder;
}

const platform::PropertyListDecoder& defaultsDecoder() {
    static const platform::PropertyListDecoder decoder;
    return decoder;
}

}  // namespace detail

namespace {

struct MigrationList {
    std::mutex lock;
    std::vector<DefaultsMigration> steps;
};

// Process-wide by design: migrations are registered for the program, not for a store.
MigrationList& migrations() {
    static MigrationList* const list = new MigrationList();
    return *list;
}

// Whether the program has run its migrations: from then on its domain is kept migrated.
std::atomic<bool>& migrationsRan() {
    static std::atomic<bool> ran{false};
    return ran;
}

}  // namespace

DefaultsManager& DefaultsManager::shared() {
    // Made once, on first use from any thread, and never destroyed: it lives for the whole
    // process, and bindings may hold it until the very end.
    static const std::shared_ptr<DefaultsManager>* const store =
        new std::shared_ptr<DefaultsManager>(create(platform::UserDefaults::standard()));
    return **store;
}

std::shared_ptr<DefaultsManager> DefaultsManager::create(
    std::shared_ptr<platform::UserDefaults> defaults) {
    return std::make_shared<DefaultsManager>(Passkey{}, std::move(defaults));
}

DefaultsManager::DefaultsManager(Passkey, std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)), objectWillChange_(std::make_shared<platform::Signal<>>()) {
    bag.clear();
    // Any change of any defaults domain, by anyone, announces a change of the store on the main
    // queue, as long as the store lives. A domain whose file was deleted from outside (a reset)
    // has no version: it is a new domain, and gets the steps a new one gets at start before
    // anyone hears of the change, so that it reads as it would after a restart.
    platform::NotificationCenter::defaultCenter()
        .addObserver(std::string(platform::UserDefaults::didChangeNotification), nullptr,
                     [signal = std::weak_ptr<platform::Signal<>>(objectWillChange_)](
                         const platform::Notification&) {
                         platform::MainExecutor::shared().post([signal] {
                             if (const auto strong = signal.lock()) {
                                 if (migrationsRan().load()) runMigrations();
                                 strong->emit();
                             }
                         });
                     })
        .store(bag);
}

const DefaultsManager::KeyWithDefault<std::int64_t>& DefaultsManager::versionKey() {
    static const KeyWithDefault<std::int64_t> key("com.corvalo.defaultsVersion", -1);
    return key;
}

void DefaultsManager::addMigration(Migration migration) {
    MigrationList& list = migrations();
    std::lock_guard guard(list.lock);
    list.steps.push_back(std::move(migration));
}

void DefaultsManager::clearMigrations() {
    MigrationList& list = migrations();
    std::lock_guard guard(list.lock);
    list.steps.clear();
}

void DefaultsManager::runMigrations() {
    migrationsRan().store(true);
    DefaultsManager& store = shared();
    const std::int64_t current = store.getValue(versionKey());

    // Fixed before the first step runs: steps registered by a step wait for the next run.
    std::vector<Migration> pending;
    {
        MigrationList& list = migrations();
        std::lock_guard guard(list.lock);
        for (const Migration& step : list.steps) {
            if (static_cast<std::int64_t>(step.migrationVersion) > current) {
                pending.push_back(step);
            }
        }
    }
    std::stable_sort(pending.begin(), pending.end(), [](const Migration& a, const Migration& b) {
        return a.migrationVersion < b.migrationVersion;
    });

    const std::string& versionName = versionKey().rawValue();
    for (const Migration& step : pending) {
        if (step.onMigrate) {
            step.onMigrate();
        }
        const auto snapshot = detail::DefaultsObserverRegistry::snapshot(versionName);
        const auto version = static_cast<std::int64_t>(step.migrationVersion);
        store.defaults_->set(versionName, platform::PropertyListValue(version));
        detail::notifyDefaultsObservers(snapshot, std::any(std::optional<std::int64_t>(version)));
    }
}

}  // namespace corvalo
