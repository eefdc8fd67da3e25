#include "platform/store/PersistentStoreCoordinator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "Sqlite.h"
#include "StoreLayout.h"
#include "StoreMigration.h"

namespace platform {

namespace {

// Name of the key/value table whose presence marks a file as an object store; openExisting refuses
// any file that has tables but lacks this one.
constexpr std::string_view metadataTable = "_metadata";
constexpr int defaultBusyTimeoutMilliseconds = 5000;

// Pragma names are plain words with underscores; they are checked here, not trusted.
bool isPragmaName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
              (c >= '0' && c <= '9')))
            return false;
    }
    return !(name[0] >= '0' && name[0] <= '9');
}

// The pragmas a store takes as options, and the values each takes. SQLite ignores a name it does
// not know and reads the leading digits of a number that is not a whole one, so both are
// refused here rather than quietly dropped or cut.
enum class PragmaKind { integer, boolean, keyword, journalMode };
struct PragmaRule {
    std::string_view name;
    PragmaKind kind;
    std::string_view keywords = {};  // for keyword: the accepted words, separated by spaces
    bool numbered = false;           // keyword: the words may also be given by position
};
constexpr PragmaRule pragmaRules[] = {
    {"analysis_limit", PragmaKind::integer},
    {"application_id", PragmaKind::integer},
    {"auto_vacuum", PragmaKind::keyword, "NONE FULL INCREMENTAL", true},
    {"automatic_index", PragmaKind::boolean},
    {"busy_timeout", PragmaKind::integer},
    {"cache_size", PragmaKind::integer},
    {"cache_spill", PragmaKind::integer},
    {"cell_size_check", PragmaKind::boolean},
    {"checkpoint_fullfsync", PragmaKind::boolean},
    {"defer_foreign_keys", PragmaKind::boolean},
    {"foreign_keys", PragmaKind::boolean},
    {"fullfsync", PragmaKind::boolean},
    {"hard_heap_limit", PragmaKind::integer},
    {"ignore_check_constraints", PragmaKind::boolean},
    {"journal_mode", PragmaKind::journalMode},
    {"journal_size_limit", PragmaKind::integer},
    {"locking_mode", PragmaKind::keyword, "NORMAL EXCLUSIVE"},
    {"max_page_count", PragmaKind::integer},
    {"mmap_size", PragmaKind::integer},
    {"page_size", PragmaKind::integer},
    {"query_only", PragmaKind::boolean},
    {"recursive_triggers", PragmaKind::boolean},
    {"reverse_unordered_selects", PragmaKind::boolean},
    {"secure_delete", PragmaKind::keyword, "OFF ON FAST"},
    {"soft_heap_limit", PragmaKind::integer},
    {"synchronous", PragmaKind::keyword, "OFF NORMAL FULL EXTRA", true},
    {"temp_store", PragmaKind::keyword, "DEFAULT FILE MEMORY", true},
    {"threads", PragmaKind::integer},
    {"trusted_schema", PragmaKind::boolean},
    {"user_version", PragmaKind::integer},
    {"wal_autocheckpoint", PragmaKind::integer},
};

// Each byte goes through unsigned char, so bytes above 127 never reach std::toupper as negative
// values. Used to compare keyword and boolean words without regard to case.
std::string upperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// Takes an optional '+' and then a base-10 int64 that must use up the whole text. "+42" gives 42
// and "-7" gives -7; "4.5", " 4", "" and "+" give nullopt, as does a number outside int64, which
// from_chars reports as out of range.
std::optional<std::int64_t> wholeNumberText(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// The integer a value stands for: an integer, a real without a fraction, or the text of one.
std::optional<std::int64_t> wholeNumber(const PropertyListValue& value) {
    // The kinds are tried in order: integer, real, then string. Any other kind, a boolean
    // included, gives nullopt, so true does not count as 1 here.
    if (const auto* integer = value.integer()) return integer->signedValue();
    if (const auto* real = value.real()) {
        // 2^63 is the first double past the range of int64.
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -0x1p63 &&
            *real < 0x1p63) {
            return static_cast<std::int64_t>(*real);
        }
        return std::nullopt;
    }
    // Text goes through wholeNumberText, so the text "12" counts but the text "12.0" does not,
    // although the real 12.0 does.
    if (const auto* text = value.string()) return wholeNumberText(*text);
    return std::nullopt;
}

// The SQL text of the value for the pragma, or nullopt when the pragma does not take it.
std::optional<std::string> pragmaValueText(const PragmaRule& rule, const PropertyListValue& value) {
    switch (rule.kind) {
        case PragmaKind::integer:
            if (auto number = wholeNumber(value)) return std::to_string(*number);
            return std::nullopt;
        case PragmaKind::boolean: {
            // A boolean gives "1" or "0". Otherwise the whole numbers 0 and 1 are taken (so 1.0
            // and "1" as well), and so are the words ON/TRUE/YES and OFF/FALSE/NO in any case; 2
            // or "maybe" is refused.
            if (const auto* flag = value.boolean()) return *flag ? "1" : "0";
            if (auto number = wholeNumber(value); number && (*number == 0 || *number == 1)) {
                return std::to_string(*number);
            }
            if (const auto* text = value.string()) {
                const std::string word = upperCase(*text);
                if (word == "ON" || word == "TRUE" || word == "YES") return "1";
                if (word == "OFF" || word == "FALSE" || word == "NO") return "0";
            }
            return std::nullopt;
        }
        case PragmaKind::keyword: {
            // Splits the rule's word list at single spaces into views of the static table, anew on
            // each call; "OFF ON FAST" gives three words.
            std::vector<std::string_view> words;
            for (std::string_view rest = rule.keywords; !rest.empty();) {
                const auto space = rest.find(' ');
                words.push_back(rest.substr(0, space));
                rest =
                    space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            }
            if (const auto* text = value.string()) {
                const std::string word = upperCase(*text);
                // Text is matched without regard to case and returned upper-cased: "fast" for
                // secure_delete gives "FAST".
                if (std::find(words.begin(), words.end(), word) != words.end()) return word;
            }
            // Only numbered rules take a position, and only from 0 to the word count minus one:
            // temp_store 2 gives MEMORY, while temp_store 3 or -1 is refused, and so is
            // locking_mode 1, since that rule is not numbered. The text "2" also gets here,
            // because wholeNumber reads number text.
            if (auto number = wholeNumber(value);
                rule.numbered && number && *number >= 0 &&
                *number < static_cast<std::int64_t>(words.size())) {
                return std::string(words[static_cast<std::size_t>(*number)]);
            }
            return std::nullopt;
        }
        case PragmaKind::journalMode:
            // Every store keeps its write-ahead log: another journal mode would change how
            // the other connections to the file must read it.
            if (const auto* text = value.string(); text && upperCase(*text) == "WAL") return "WAL";
            return std::nullopt;
    }
    return std::nullopt;
}

std::string_view describePragmaKind(const PragmaRule& rule) {
    switch (rule.kind) {
        case PragmaKind::integer:
            return "a whole number";
        case PragmaKind::boolean:
            return "a boolean";
        case PragmaKind::keyword:
            return rule.numbered ? "one of its words or their number" : "one of its words";
        case PragmaKind::journalMode:
            return "WAL (a store keeps its write-ahead log)";
    }
    return "another value";
}

struct ParsedOptions {
    bool readOnly = false;
    bool migrate = false;
    bool inferMapping = false;
    bool analyze = false;
    bool vacuum = false;
    std::vector<std::pair<std::string, std::string>> pragmas;  // name, checked SQL text of value
};

// Every refused option comes through here as invalidOption; the function never returns.
[[noreturn]] void refuseOption(const std::string& message) {
    throw StoreError(StoreError::invalidOption, message);
}

// An absent key reads as false. A present key of any other kind than boolean, the integer 1 for
// instance, is refused rather than converted.
bool booleanOption(const PropertyListDictionary& options, std::string_view key) {
    const PropertyListValue* value = options.find(key);
    if (value == nullptr) return false;
    if (value->boolean() == nullptr)
        refuseOption("The option " + std::string(key) + " must be a boolean");
    return *value->boolean();
}

ParsedOptions parseOptions(const std::optional<PropertyListDictionary>& options) {
    ParsedOptions parsed;
    if (!options) return parsed;
    parsed.readOnly = booleanOption(*options, readOnlyPersistentStoreOption);
    parsed.migrate = booleanOption(*options, migratePersistentStoresAutomaticallyOption);
    parsed.inferMapping = booleanOption(*options, inferMappingModelAutomaticallyOption);
    parsed.analyze = booleanOption(*options, sqliteAnalyzeOption);
    parsed.vacuum = booleanOption(*options, sqliteManualVacuumOption);
    if (const PropertyListValue* pragmas = options->find(sqlitePragmasOption)) {
        const auto* dictionary = pragmas->dictionary();
        if (dictionary == nullptr) refuseOption("The pragmas option must be a dictionary");
        // Keys and values are walked by the same index, so keys()[index] pairs with
        // values()[index].
        for (std::size_t index = 0; index < dictionary->size(); ++index) {
            const std::string& given = dictionary->keys()[index];
            // The shape is checked before folding, so a name with punctuation or a leading digit
            // is refused without a lookup, and the message does not repeat it.
            if (!isPragmaName(given)) refuseOption("A pragma name is not a plain identifier");
            const std::string name = foldedCase(given);
            const auto* rule =
                std::find_if(std::begin(pragmaRules), std::end(pragmaRules),
                             [&](const PragmaRule& candidate) { return candidate.name == name; });
            if (rule == std::end(pragmaRules)) {
                refuseOption("The store does not take the pragma " + name);
            }
            auto text = pragmaValueText(*rule, dictionary->values()[index]);
            if (!text) {
                refuseOption("The value of pragma " + name + " must be " +
                             std::string(describePragmaKind(*rule)));
            }
            parsed.pragmas.emplace_back(name, std::move(*text));
        }
    }
    return parsed;
}

// The prepared statements for one entity's table, made together by statementsFor and reused across
// calls. Each user resets a statement before binding and again after stepping, so none keeps a
// read open between calls.
struct EntityStatements {
    sqlite::Statement insert;
    sqlite::Statement insertWithKey;
    sqlite::Statement update;
    sqlite::Statement remove;
    sqlite::Statement selectOne;
    sqlite::Statement selectAll;
    sqlite::Statement count;
    sqlite::Statement exists;
};

// Gives ", a, b" with each attribute name quoted and a separator in front of each, in attribute
// order, so it can follow "_version" directly; an entity with no attributes gives the empty
// string.
std::string columnList(const EntityDescription& entity) {
    std::string columns;
    for (const auto& attribute : entity.attributes) {
        columns += ", " + sqlite::quoted(attribute.name);
    }
    return columns;
}

}  // namespace

// State of one open store, owned by its PersistentStore. In every call shown, its connection and
// statements are used only while the coordinator's mutex is held.
struct PersistentStore::Impl {
    std::shared_ptr<const ManagedObjectModel> model;
    std::string type;
    std::filesystem::path url;
    std::optional<std::string> configuration;
    // Shared so that each ManagedObjectID made for this store, in managedObjectID and for inserted
    // objects, can hold the same identifier string.
    std::shared_ptr<const std::string> identifier;
    bool readOnly = false;
    // The model's entities for this store's configuration, fixed at open. holds() compares
    // addresses with these, so a description of the same name from another model object does not
    // match.
    std::vector<std::shared_ptr<const EntityDescription>> entities;
    sqlite3* db = nullptr;
    // Keyed by entity address and filled lazily by statementsFor; every key is one of the
    // descriptions kept alive by entities, since each caller first finds the store through holds.
    std::map<const EntityDescription*, EntityStatements> statements;
    // The fingerprint of the schema the store recorded when it was opened or last confirmed,
    // and its query.
    std::string fingerprint;
    sqlite::Statement fingerprintQuery;

    // Finalizes every prepared statement before closing the connection: sqlite3_close_v2 on a
    // connection that still has statements only defers the close until they are finalized.
    ~Impl() {
        statements.clear();
        fingerprintQuery = sqlite::Statement();
        if (db != nullptr) sqlite3_close_v2(db);
    }

    // Inside a write transaction: another coordinator, of this program or another, may have
    // migrated the file since this one opened it. A migration only adds tables and columns,
    // which the rows this store writes leave empty as those of any version lacking them do, so
    // the store goes on saving while its tables still hold its entities as they were; a file
    // whose tables no longer do is not written.
    void checkModelUnchanged() {
        const std::string what = "Cannot save to " + where();
        // Prepared on first use and kept, then reset both before and after the step, so it never
        // holds a read open between saves.
        if (!fingerprintQuery) {
            fingerprintQuery = sqlite::Statement(db,
                                                 "SELECT value FROM \"_metadata\" WHERE key = '" +
                                                     std::string(storelayout::fingerprintKey) + "'",
                                                 what);
        }
        fingerprintQuery.reset();
        const bool found = fingerprintQuery.step(what, StoreError::storeSaveFailed);
        // A missing fingerprint row reads as the empty string and is compared like any other
        // value.
        const std::string current = found ? fingerprintQuery.text(0) : std::string();
        fingerprintQuery.reset();
        // The file still records the fingerprint this store last confirmed, so its schema has not
        // changed and the save goes on.
        if (current == fingerprint) return;
        storemigration::Request request;
        request.db = db;
        request.where = where();
        request.model = model.get();
        request.configuration = configuration;
        request.entities = entities;
        // servedFingerprint decides whether the changed file still serves this store's entities.
        // When it does, the fingerprint it returns is adopted, so the next save passes the
        // comparison above without asking again.
        if (auto served = storemigration::servedFingerprint(request)) {
            fingerprint = std::move(*served);
        } else {
            throw StoreError(StoreError::incompatibleModel,
                             what +
                                 ": it was changed since it was opened, and its tables no longer "
                                 "hold this model's entities as they were; open the store again");
        }
    }

    // Matches by address, not by name, in time linear in the number of entities.
    bool holds(const EntityDescription& entity) const {
        return std::any_of(entities.begin(), entities.end(),
                           [&](const auto& candidate) { return candidate.get() == &entity; });
    }

    // Names the store in every error message; an in-memory store gives no path.
    std::string where() const {
        return type == inMemoryStoreType ? std::string("the in-memory store")
                                         : "the store at " + url.string();
    }

    // On the first call for an entity, prepares all eight statements and caches them; later calls
    // return the same objects, which callers reset around each use. Placeholders follow
    // columnList's order, so for attributes a and b: insert binds _version, a, b; insertWithKey
    // binds _pk, _version, a, b; update binds _version, a, b, then _pk last.
    EntityStatements& statementsFor(const EntityDescription& entity) {
        auto found = statements.find(&entity);
        if (found != statements.end()) return found->second;
        const std::string table = sqlite::quoted(entity.name);
        const std::string columns = columnList(entity);
        std::string placeholders;
        std::string assignments;
        for (std::size_t index = 0; index < entity.attributes.size(); ++index) {
            placeholders += ", ?";
            assignments += ", " + sqlite::quoted(entity.attributes[index].name) + " = ?";
        }
        const std::string what = "Cannot read or write " + entity.name + " in " + where();
        // Statements are made into a local first, so a prepare that throws leaves no half-filled
        // entry in the map.
        EntityStatements made;
        made.insert = sqlite::Statement(db,
                                        "INSERT INTO " + table + " (\"_version\"" + columns +
                                            ") VALUES (?" + placeholders + ")",
                                        what);
        made.insertWithKey = sqlite::Statement(db,
                                               "INSERT INTO " + table + " (\"_pk\", \"_version\"" +
                                                   columns + ") VALUES (?, ?" + placeholders + ")",
                                               what);
        made.update = sqlite::Statement(
            db, "UPDATE " + table + " SET \"_version\" = ?" + assignments + " WHERE \"_pk\" = ?",
            what);
        made.remove = sqlite::Statement(db, "DELETE FROM " + table + " WHERE \"_pk\" = ?", what);
        // The selects put _pk and _version in columns 0 and 1, which readRow relies on when it
        // reads attribute i from column i + 2.
        made.selectOne = sqlite::Statement(
            db, "SELECT \"_pk\", \"_version\"" + columns + " FROM " + table + " WHERE \"_pk\" = ?",
            what);
        made.selectAll = sqlite::Statement(
            db, "SELECT \"_pk\", \"_version\"" + columns + " FROM " + table + " ORDER BY \"_pk\"",
            what);
        // count and exists serve countRows; exists yields one row when the key is present and none
        // otherwise.
        made.count = sqlite::Statement(db, "SELECT count(*) FROM " + table, what);
        made.exists = sqlite::Statement(db, "SELECT 1 FROM " + table + " WHERE \"_pk\" = ?", what);
        return statements.emplace(&entity, std::move(made)).first->second;
    }
};

PersistentStore::PersistentStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PersistentStore::~PersistentStore() = default;
const std::string& PersistentStore::type() const { return impl_->type; }
const std::filesystem::path& PersistentStore::url() const { return impl_->url; }
const std::optional<std::string>& PersistentStore::configurationName() const {
    return impl_->configuration;
}
const std::string& PersistentStore::identifier() const { return *impl_->identifier; }
bool PersistentStore::isReadOnly() const { return impl_->readOnly; }
const std::vector<std::shared_ptr<const EntityDescription>>& PersistentStore::entities() const {
    return impl_->entities;
}

PersistentStoreCoordinator::PersistentStoreCoordinator(
    std::shared_ptr<const ManagedObjectModel> model)
    : model_(std::move(model)) {}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

// Returns a copy made under the lock, so the caller can go through it while other threads add
// stores.
std::vector<std::shared_ptr<PersistentStore>> PersistentStoreCoordinator::persistentStores() const {
    std::lock_guard lock(mutex_);
    return stores_;
}

namespace {

// Owns the handle while addPersistentStore opens and checks the file, closing it whenever a step
// throws; release hands it to the Impl only after every step has passed.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { close(); }
    void close() {
        if (db != nullptr) sqlite3_close_v2(db);
        db = nullptr;
    }
    sqlite3* release() { return std::exchange(db, nullptr); }
};

// Whether nothing waits in the file's write-ahead log: no log file, or an empty one.
bool writeAheadLogIsEmpty(const std::filesystem::path& file) {
    // The log is the file's path with "-wal" added. An error while checking counts as not empty,
    // so the immutable fallback is taken only when the log is known to be missing or of size zero.
    const std::filesystem::path log = file.string() + "-wal";
    std::error_code error;
    const bool present = std::filesystem::exists(log, error);
    if (error) return false;
    if (!present) return true;
    const auto size = std::filesystem::file_size(log, error);
    return !error && size == 0;
}

// Two connections turning one new file to write-ahead logging at once each hold a shared lock
// and need the other's gone: SQLite answers one of them SQLITE_BUSY at once rather than call its
// busy handler for a lock that would never come. That one has let its lock go, and tries again
// until its busy timeout has passed, by when the other has turned the file.
void useWriteAheadLog(sqlite3* db, const std::string& what) {
    sqlite::Statement timeout(db, "PRAGMA busy_timeout", what);
    timeout.step(what, StoreError::storeOpenFailed);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout.integer(0));
    timeout = {};
    while (sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db);
        // Only a busy result is retried, judged by the primary code in the low byte of the
        // extended code. Any other failure, or a busy result past the deadline, is thrown at once;
        // each retry first sleeps about a millisecond.
        if ((code & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) {
            throw sqlite::errorFor(code, what, StoreError::storeOpenFailed);
        }
        sqlite3_sleep(1);
    }
}

// The absolute path as a "file:" URI with an empty authority, every byte but unreserved ones
// and '/' percent-encoded, so that '?', '#' and '%' are part of the name.
std::string fileURI(const std::filesystem::path& file) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // The high half of the byte and then the low half, as upper-case hex digits.
            uri += digits[c >> 4];
            uri += digits[c & 15];
        }
    }
    return uri;
}

}  // namespace

std::shared_ptr<PersistentStore> PersistentStoreCoordinator::addPersistentStore(
    std::string_view type, const std::optional<std::string>& configuration,
    const std::filesystem::path& url, const std::optional<PropertyListDictionary>& options) {
    const bool inMemory = type == inMemoryStoreType;
    // The refused type is repeated in the message only when it is a plain identifier.
    if (!inMemory && type != sqliteStoreType) {
        throw StoreError(StoreError::invalidOption,
                         "Unknown store type " +
                             std::string(isPlainIdentifier(type) ? type : "(not a plain name)"));
    }
    // Everything that can be refused without touching the file is refused first.
    const ParsedOptions parsed = parseOptions(options);
    auto impl = std::make_unique<PersistentStore::Impl>();
    impl->model = model_;
    impl->type = std::string(type);
    impl->url = url;
    impl->configuration = configuration;
    impl->readOnly = parsed.readOnly;
    // The configuration's entity list is fixed here; holds(), migration and table creation all use
    // this same list.
    impl->entities = model_->entities(configuration);
    const std::string where = impl->where();

    // A store's location is a file path, whatever its characters: SQLite is handed a URI of
    // the absolute path, since a name beginning with "file:" would otherwise be read as a URI
    // of its own (a relative file, an in-memory database, query parameters).
    std::filesystem::path location;
    if (!inMemory) {
        std::error_code error;
        // A relative url is resolved against the current directory at open time; impl->url keeps
        // the url as given.
        location = std::filesystem::absolute(url, error);
        if (error) {
            throw StoreError(StoreError::storeOpenFailed,
                             "Cannot open " + where + ": " + error.message());
        }
        // SQLite refuses a file whose journal's path (the file's with "-journal" after it)
        // would pass the limit of its file-system layer, saying only that it cannot open it.
        const auto limit =
            static_cast<std::size_t>(std::max(sqlite3_vfs_find(nullptr)->mxPathname - 8, 0));
        // The limit is the default VFS's mxPathname minus 8, the length of "-journal", floored at
        // zero, and it is compared with the length of the lexically normal path; an mxPathname of
        // 512 would give a limit of 504 bytes.
        if (const auto length = location.lexically_normal().string().size(); length > limit) {
            throw StoreError(StoreError::storeOpenFailed,
                             "Cannot open " + where + ": its path is " + std::to_string(length) +
                                 " bytes long, and SQLite opens no file whose path is longer "
                                 "than " +
                                 std::to_string(limit) + " bytes");
        }
    }
    // Gives a plain message for a missing file instead of SQLite's general failure to open; a
    // read-only open is never allowed to create one.
    if (!inMemory && parsed.readOnly && !std::filesystem::exists(location)) {
        throw StoreError(StoreError::storeOpenFailed,
                         "Cannot open " + where + ": there is no such file");
    }
    Connection connection;
    // With NOMUTEX the connection does no locking of its own, and the coordinator's mutex
    // serializes its use. A read-only open never creates the file; a writable open creates a
    // missing one.
    const int flags =
        SQLITE_OPEN_NOMUTEX |
        (parsed.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Opens into connection.db, turns on extended result codes and sets the default busy timeout,
    // then any given busy_timeout, so that timeout already covers the table and migration checks.
    // It runs twice when a read-only file falls back to immutable, giving both connections the
    // same settings. A failed open can still leave a handle, which Connection closes.
    auto open = [&](const std::string& target, int openFlags) {
        const int opened = sqlite3_open_v2(target.c_str(), &connection.db, openFlags, nullptr);
        if (opened != SQLITE_OK) {
            throw sqlite::errorFor(opened, "Cannot open " + where, StoreError::storeOpenFailed);
        }
        sqlite3_extended_result_codes(connection.db, 1);
        sqlite3_busy_timeout(connection.db, defaultBusyTimeoutMilliseconds);
        for (const auto& [name, value] : parsed.pragmas) {
            // Only waiting for locks is set before the file is checked: it changes no file.
            if (name == "busy_timeout") {
                sqlite::execute(connection.db, "PRAGMA busy_timeout = " + value,
                                "Cannot set a pragma on " + where, StoreError::invalidOption);
            }
        }
    };
    // ":memory:" is passed without the URI flag, so SQLite takes the name literally and makes a
    // private in-memory database.
    if (inMemory) {
        open(":memory:", flags);
    } else {
        open(fileURI(location), flags | SQLITE_OPEN_URI);
    }
    // SQLite quietly opens a write-protected file read-only; a store meant for writing says so
    // now rather than at its first save.
    if (!parsed.readOnly && !inMemory && sqlite3_db_readonly(connection.db, "main") == 1) {
        throw StoreError(StoreError::storeReadOnly,
                         "Cannot open " + where + " for writing: the file is read-only");
    }
    // A read-only open of a write-ahead-log file can first fail when something is read, so
    // counting sqlite_master tries a read at once.
    if (parsed.readOnly && !inMemory &&
        sqlite3_exec(connection.db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        // A store in write-ahead-log mode is read through a shared-memory file beside it, which
        // cannot be made on read-only media (a read-only directory or file system). When no log
        // waits to be read, the file alone is the whole store; it is read as immutable, since a
        // writer would first have to make its log in the place this reader cannot write to (a
        // user who may write there while it reads is not provided for).
        const int code = sqlite3_extended_errcode(connection.db);
        // Only a read-only or cannot-open result is taken as the shared-memory file being
        // impossible to make; any other code is thrown as it is.
        const int primary = code & 0xff;
        if (primary != SQLITE_READONLY && primary != SQLITE_CANTOPEN) {
            throw sqlite::errorFor(code, "Cannot read " + where, StoreError::storeOpenFailed);
        }
        if (!writeAheadLogIsEmpty(location)) {
            throw StoreError(
                StoreError::storeOpenFailed,
                "Cannot read " + where + " read-only: its write-ahead log (" + location.string() +
                    "-wal) holds saved changes not yet written into the store file, and they "
                    "cannot be read where the shared-memory file that reading them needs cannot "
                    "be made (read-only media). Open the store once where it can be written, "
                    "without the read-only option, so that the log is written into the file");
        }
        connection.close();
        // immutable=1 lets SQLite read the file as unchanging, without locks or the shared-memory
        // file. The query is appended after the percent-encoding, so it is the URI's only
        // parameter.
        open(fileURI(location) + "?immutable=1", flags | SQLITE_OPEN_URI);
    }

    // Serves both an existing file and a creator that finds another opener has made the store
    // meanwhile. It requires the metadata table and a non-empty store UUID, then lets
    // storemigration open the store, migrating it when allowed, and keeps the fingerprint it
    // returns. The identifier is set only once that succeeds.
    auto openExisting = [&](const std::vector<std::string>& tables) {
        if (std::find(tables.begin(), tables.end(), metadataTable) == tables.end()) {
            throw StoreError(StoreError::storeOpenFailed,
                             "Cannot open " + where + ": it is not an object store");
        }
        const auto identifier = storelayout::metadataValue(
            storelayout::readMetadata(connection.db, where), storelayout::storeUUIDKey);
        if (!identifier || identifier->empty()) {
            throw StoreError(StoreError::storeOpenFailed,
                             "Cannot open " + where + ": it has no identifier");
        }
        storemigration::Request request;
        request.db = connection.db;
        request.where = where;
        request.model = model_.get();
        request.configuration = configuration;
        request.entities = impl->entities;
        // Migration needs both automatic migration and an inferred mapping, and never runs
        // read-only. notMigratedBecause names the first missing condition in that same order, so a
        // read-only open with both flags set gives the read-only reason.
        request.migrate = parsed.migrate && parsed.inferMapping && !parsed.readOnly;
        request.notMigratedBecause =
            parsed.readOnly   ? "a store opened read-only is not migrated"
            : !parsed.migrate ? "automatic migration was not asked for"
                              : "inferring the mapping model automatically was not asked for";
        impl->fingerprint = storemigration::open(request);
        impl->identifier = std::make_shared<const std::string>(*identifier);
    };
    // Check what the file holds before anything is written to it.
    const std::vector<std::string> tables = storelayout::tableNames(connection.db, where);
    // A file with no tables at all is taken as new, whether it was just created or is an existing
    // empty database.
    const bool fresh = tables.empty();
    if (fresh) {
        if (parsed.readOnly) {
            throw StoreError(StoreError::storeOpenFailed,
                             "Cannot open " + where + " read-only: it holds no store");
        }
        // The UUID of a new store is chosen here, but is replaced if another opener creates the
        // store first.
        impl->identifier = std::make_shared<const std::string>(UUID().uuidString());
    } else {
        openExisting(tables);
    }

    const std::string pragmaWhat = "Cannot set a pragma on " + where;
    if (!inMemory && !parsed.readOnly) {
        useWriteAheadLog(connection.db, pragmaWhat);
        sqlite::execute(connection.db, "PRAGMA synchronous = FULL", pragmaWhat,
                        StoreError::storeOpenFailed);
    }
    for (const auto& [name, value] : parsed.pragmas) {
        sqlite::execute(connection.db, "PRAGMA " + sqlite::quoted(name) + " = " + value, pragmaWhat,
                        StoreError::invalidOption);
    }

    if (fresh) {
        const std::string what = "Cannot create " + where;
        // BEGIN IMMEDIATE takes the write lock before the tables are listed again, so two openers
        // of one empty file cannot both create the store: the second waits, then finds the first
        // one's tables.
        sqlite::execute(connection.db, "BEGIN IMMEDIATE", what, StoreError::storeOpenFailed);
        // Another opener that found the file empty too may have made the store meanwhile: it is
        // then opened as any existing store, keeping its creator's UUID.
        std::vector<std::string> made;
        try {
            made = storelayout::tableNames(connection.db, where);
            if (made.empty()) {
                sqlite::execute(
                    connection.db,
                    "CREATE TABLE \"_metadata\" (key TEXT PRIMARY KEY, value TEXT NOT NULL)", what,
                    StoreError::storeOpenFailed);
                // The configuration is recorded once, by the store's creator: a migration by
                // another configuration that shares the file does not claim it.
                auto entries = storelayout::schemaMetadata(impl->entities);
                // An absent configuration is recorded as the empty string.
                entries.emplace_back(storelayout::configurationKey, configuration.value_or(""));
                // The store's fingerprint starts as that of the same entity list the tables are
                // created from.
                impl->fingerprint = schemaFingerprint(storedSchemaText(impl->entities));
                entries.emplace_back(storelayout::storeUUIDKey, *impl->identifier);
                storelayout::writeMetadata(connection.db, entries, what);
                for (const auto& entity : impl->entities) {
                    sqlite::execute(connection.db,
                                    storelayout::createTableSQL(connection.db, *entity), what,
                                    StoreError::storeOpenFailed);
                }
                sqlite::execute(connection.db, "COMMIT", what, StoreError::storeOpenFailed);
            }
        } catch (...) {
            // A failure while the transaction is open rolls it back before the rethrow, so no
            // half-made store is left behind; the rollback's own result is ignored.
            sqlite3_exec(connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // Tables found inside the transaction mean another opener made the store: the empty
        // transaction is ended and the file is opened as an existing store, whose UUID replaces
        // the one chosen above.
        if (!made.empty()) {
            sqlite::execute(connection.db, "ROLLBACK", what, StoreError::storeOpenFailed);
            openExisting(made);
        }
    }
    // ANALYZE and VACUUM are skipped on a read-only store even when asked for.
    if (!parsed.readOnly && parsed.analyze) {
        sqlite::execute(connection.db, "ANALYZE", "Cannot analyze " + where,
                        StoreError::storeOpenFailed);
    }
    if (!parsed.readOnly && parsed.vacuum) {
        sqlite::execute(connection.db, "VACUUM", "Cannot vacuum " + where,
                        StoreError::storeOpenFailed);
    }

    // The Impl takes the handle only now. The lock is taken just for appending, since opening
    // touches no state of the coordinator shared with other calls.
    impl->db = connection.release();
    auto store = std::shared_ptr<PersistentStore>(new PersistentStore(std::move(impl)));
    std::lock_guard lock(mutex_);
    stores_.push_back(store);
    return store;
}

// The first registered store that holds the entity is chosen; every caller shown holds mutex_.
// Throws noStore when no store holds it.
PersistentStore::Impl& PersistentStoreCoordinator::storeFor(const EntityDescription& entity) const {
    for (const auto& store : stores_) {
        if (store->impl_->holds(entity)) return *store->impl_;
    }
    throw StoreError(StoreError::noStore, "No store holds entity " + entity.name);
}

// Compares the identifier exactly with each store's UUID and gives nullptr when none matches,
// leaving each caller to decide whether that is an error.
PersistentStore::Impl* PersistentStoreCoordinator::storeWithIdentifier(
    const std::string& identifier) const {
    for (const auto& store : stores_) {
        if (*store->impl_->identifier == identifier) return store->impl_.get();
    }
    return nullptr;
}

// Reads the scheme, then store UUID/entity name/p followed by the key: with UUID U, "U/Note/p42"
// after the scheme gives entity Note, key 42, in store U. Any other shape, a key that is not a
// positive decimal int64 ("p-5", "p+5", "p4x"), an unknown store, or an entity the store does not
// hold gives nullopt rather than an error.
std::optional<ManagedObjectID> PersistentStoreCoordinator::managedObjectID(
    std::string_view uri) const {
    constexpr std::string_view scheme = "x-quillary-store://";
    if (!uri.starts_with(scheme)) return std::nullopt;
    uri.remove_prefix(scheme.size());
    const auto slash = uri.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    const std::string storeID(uri.substr(0, slash));
    uri.remove_prefix(slash + 1);
    const auto second = uri.find('/');
    // A 'p' must follow the second slash; "Note/p" passes this check, but its empty key then fails
    // from_chars.
    if (second == std::string_view::npos || second + 2 > uri.size() || uri[second + 1] != 'p') {
        return std::nullopt;
    }
    const std::string_view entityName = uri.substr(0, second);
    const std::string_view keyText = uri.substr(second + 2);
    std::int64_t key = 0;
    auto [end, error] = std::from_chars(keyText.data(), keyText.data() + keyText.size(), key);
    if (error != std::errc() || end != keyText.data() + keyText.size() || key <= 0)
        return std::nullopt;
    // The lock is taken only after the text is parsed, for the store lookup.
    std::lock_guard lock(mutex_);
    PersistentStore::Impl* store = storeWithIdentifier(storeID);
    if (store == nullptr) return std::nullopt;
    for (const auto& entity : store->entities) {
        if (entity->name == entityName) return ManagedObjectID(entity, store->identifier, key);
    }
    return std::nullopt;
}

// Reads the key and version from columns 0 and 1, and attribute i from column i + 2 as the
// attribute's declared type, in model order.
PersistentStoreCoordinator::Row PersistentStoreCoordinator::readRow(
    const sqlite::Statement& statement, const EntityDescription& entity) {
    Row row;
    row.key = statement.integer(0);
    row.version = statement.integer(1);
    row.values.reserve(entity.attributes.size());
    for (std::size_t index = 0; index < entity.attributes.size(); ++index) {
        const AttributeDescription& attribute = entity.attributes[index];
        row.values.push_back(statement.value(static_cast<int>(index) + 2, attribute.type));
        // A required value is empty in a row only when a version of the model that lacked the
        // attribute, or had it optional, wrote the row; with a default, the row reads as an
        // object inserted without the value does. Without one, the save of the object asks for
        // it.
        if (!attribute.isOptional && isNil(row.values.back()) && !isNil(attribute.defaultValue)) {
            row.values.back() = attribute.defaultValue;
        }
    }
    return row;
}

namespace {

// Resets a statement when the scope ends, however it ends.
struct ResetAtEnd {
    sqlite::Statement& statement;
    ~ResetAtEnd() { statement.reset(); }
};

}  // namespace

// Returns every row of the entity, in primary-key order, from the store that holds it, and reports
// that store's identifier through the out-parameter, which must not be null. The statement is
// reset before stepping and again on exit, also when a step throws.
std::vector<PersistentStoreCoordinator::Row> PersistentStoreCoordinator::fetchRows(
    const std::shared_ptr<const EntityDescription>& entity,
    std::shared_ptr<const std::string>* storeIdentifier) {
    std::lock_guard lock(mutex_);
    PersistentStore::Impl& store = storeFor(*entity);
    *storeIdentifier = store.identifier;
    auto& statement = store.statementsFor(*entity).selectAll;
    statement.reset();
    ResetAtEnd resetting{statement};
    const std::string what = "Cannot fetch " + entity->name + " from " + store.where();
    std::vector<Row> rows;
    while (statement.step(what, StoreError::fetchFailed)) {
        rows.push_back(readRow(statement, *entity));
    }
    return rows;
}

std::optional<PersistentStoreCoordinator::Row> PersistentStoreCoordinator::fetchRow(
    const ManagedObjectID& id) {
    // A temporary ID has never been saved and so has no row; an unknown store, or an entity that
    // store does not hold, also gives nullopt rather than an error.
    if (id.isTemporaryID()) return std::nullopt;
    std::lock_guard lock(mutex_);
    PersistentStore::Impl* store = storeWithIdentifier(id.storeIdentifier());
    if (store == nullptr || !store->holds(*id.entity())) return std::nullopt;
    auto& statement = store->statementsFor(*id.entity()).selectOne;
    statement.reset();
    ResetAtEnd resetting{statement};
    auto what = [&] {
        return "Cannot fetch " + id.uriRepresentation() + " from " + store->where();
    };
    statement.bindInteger(1, id.primaryKey(), what);
    if (!statement.step(what, StoreError::fetchFailed)) return std::nullopt;
    return readRow(statement, *id.entity());
}

// Counts every row, then subtracts each excluded ID that is permanent, of this entity, in this
// store and still present. With 10 rows and excluded keys 3 and 99, where only 3 exists, the
// result is 9. IDs of other entities or stores, and temporary ones, leave the count alone.
std::size_t PersistentStoreCoordinator::countRows(const EntityDescription& entity,
                                                  const std::vector<ManagedObjectID>& excluding) {
    std::lock_guard lock(mutex_);
    PersistentStore::Impl& store = storeFor(entity);
    EntityStatements& statements = store.statementsFor(entity);
    const std::string what = "Cannot count " + entity.name + " in " + store.where();
    std::vector<std::int64_t> keys;
    for (const auto& id : excluding) {
        if (!id.isTemporaryID() && id.entity().get() == &entity &&
            id.storeIdentifier() == *store.identifier) {
            keys.push_back(id.primaryKey());
        }
    }
    // The rows counted and the rows left out are read from one state of the file.
    const bool transaction = !keys.empty();
    // A plain BEGIN takes its read lock at the first read; with no keys to exclude, the single
    // count needs no transaction.
    if (transaction) sqlite::execute(store.db, "BEGIN", what, StoreError::fetchFailed);
    try {
        std::int64_t count = 0;
        {
            // The inner block resets count as soon as it is read, before the exists checks run.
            ResetAtEnd resetting{statements.count};
            statements.count.step(what, StoreError::fetchFailed);
            count = statements.count.integer(0);
        }
        for (std::int64_t key : keys) {
            // One step that yields a row means the key is present.
            ResetAtEnd resetting{statements.exists};
            statements.exists.bindInteger(1, key, what);
            if (statements.exists.step(what, StoreError::fetchFailed)) --count;
        }
        if (transaction) sqlite::execute(store.db, "COMMIT", what, StoreError::fetchFailed);
        // A negative count is floored at zero before the conversion to size_t.
        return static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
    } catch (...) {
        // Nothing was written, so the rollback only ends an open read transaction before the
        // rethrow.
        if (transaction) sqlite3_exec(store.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

namespace {

// Holds BEGIN IMMEDIATE on a set of stores and rolls back whatever was not committed.
class Transaction {
public:
    // Begins on each store in the order given and adds it to begun_ right after BEGIN succeeds, so
    // a failure rolls back exactly the stores already begun. Each store's fingerprint is checked
    // while it holds the write lock, where no other writer can change its schema before the
    // commit.
    explicit Transaction(std::vector<PersistentStore::Impl*> stores) : stores_(std::move(stores)) {
        try {
            for (auto* store : stores_) {
                sqlite::execute(store->db, "BEGIN IMMEDIATE", "Cannot save to " + store->where(),
                                StoreError::storeSaveFailed);
                begun_.push_back(store);
                store->checkModelUnchanged();
            }
        } catch (...) {
            // No destructor runs for a constructor that throws.
            rollBack();
            throw;
        }
    }
    // Rolls back every store not yet committed, so a save that throws after construction leaves
    // those files unchanged; committed stores are not touched.
    ~Transaction() { rollBack(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Commits the stores one after another. Separate files cannot commit as one: when a later
    // store fails, the earlier ones stay committed (committed() says which).
    void commit() {
        // A file moved or deleted while open still takes commits, which then vanish with it:
        // nothing commits while any store's file is gone from its place.
        for (auto* store : stores_) {
            // Every store is checked before the first COMMIT, so a moved file stops all the
            // commits, not just some; a store whose file-control call fails is not taken as moved.
            int moved = 0;
            if (sqlite3_file_control(store->db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) ==
                    SQLITE_OK &&
                moved != 0) {
                throw StoreError(StoreError::storeSaveFailed,
                                 "Cannot save to " + store->where() +
                                     ": the file was moved or deleted while the store was open");
            }
        }
        for (auto* store : stores_) {
            sqlite::execute(store->db, "COMMIT", "Cannot save to " + store->where(),
                            StoreError::storeSaveFailed);
            // A store leaves begun_ as soon as it commits, so if a later COMMIT throws, the
            // destructor rolls back only the rest. With stores A and B, a failed COMMIT on B
            // leaves committed() holding A, and B rolled back.
            std::erase(begun_, store);
            committed_.push_back(store);
        }
    }
    const std::vector<PersistentStore::Impl*>& committed() const { return committed_; }

private:
    void rollBack() {
        for (auto* store : begun_) sqlite3_exec(store->db, "ROLLBACK", nullptr, nullptr, nullptr);
        begun_.clear();
    }

    std::vector<PersistentStore::Impl*> stores_;
    std::vector<PersistentStore::Impl*> begun_;
    std::vector<PersistentStore::Impl*> committed_;
};

// Binds an object's values from the statement's parameter `first` on; a value SQLite refuses
// fails the save with the entity, the attribute, the object and the store named.
void bindValues(sqlite::Statement& statement, int first, const EntityDescription& entity,
                const std::vector<AttributeValue>& values, const ManagedObjectID& object,
                const PersistentStore::Impl& store) {
    // Parameters are numbered from first upward in attribute order, so values must hold one value
    // per attribute in that order; the index also names the attribute in the error.
    for (std::size_t index = 0; index < values.size(); ++index) {
        const int result = statement.bind(first + static_cast<int>(index), values[index]);
        if (result != SQLITE_OK) {
            throw sqlite::bindError(
                result, "Cannot save " + entity.name + "." + entity.attributes[index].name +
                            " of " + object.uriRepresentation() + " to " + store.where());
        }
    }
}

// What a failing statement of a save says: the object and the store.
auto savingWhat(const ManagedObjectID& object, const PersistentStore::Impl& store) {
    // The lambda holds the object and the store by reference, so it must not outlive them; in save
    // each one lives for a single pass of a loop.
    return [&object, &store] {
        return "Cannot save " + object.uriRepresentation() + " to " + store.where();
    };
}

}  // namespace

// Runs in stages under one lock. Each change is mapped to its store, with read-only and unknown
// stores refused before anything is written. Then every touched store is begun, each update's
// current row is read to find version conflicts, and the policy resolves them. Updates and
// deletions are written, new rows inserted, and the stores committed. Each change's store, final
// values and version, assigned ID and committed flag are written back into the vectors given.
void PersistentStoreCoordinator::save(std::vector<InsertChange>& inserts,
                                      std::vector<UpdateChange>& updates,
                                      const MergePolicy& policy) {
    std::lock_guard lock(mutex_);
    std::vector<PersistentStore::Impl*> touched;
    auto touch = [&](const EntityDescription& entity) -> PersistentStore::Impl* {
        PersistentStore::Impl& store = storeFor(entity);
        if (store.readOnly) {
            throw StoreError(StoreError::storeReadOnly, "Cannot save " + entity.name + " to " +
                                                            store.where() + ": it is read-only");
        }
        // Each store appears in touched once, in the order first met, which is the order of BEGIN
        // and of COMMIT.
        if (std::find(touched.begin(), touched.end(), &store) == touched.end())
            touched.push_back(&store);
        return &store;
    };
    for (auto& insert : inserts) insert.store = touch(*insert.entity);
    for (auto& update : updates) {
        // The ID's store must be registered, or noStore is thrown before any transaction begins.
        PersistentStore::Impl* store = storeWithIdentifier(update.id.storeIdentifier());
        if (store == nullptr) {
            throw StoreError(StoreError::noStore,
                             "No store holds " + update.id.uriRepresentation());
        }
        update.store = touch(*update.id.entity());
    }
    // With no changes, nothing is begun and nothing is marked committed.
    if (touched.empty()) return;

    // From here until the commit every touched store is inside BEGIN IMMEDIATE, so no other
    // connection writes between the version check below and the writes.
    Transaction transaction(touched);

    // Optimistic locking: every changed row must still have the version the context read.
    std::vector<MergeConflict> conflicts;
    std::vector<std::size_t> conflictIndex;
    for (std::size_t index = 0; index < updates.size(); ++index) {
        auto& update = updates[index];
        auto& select = update.store->statementsFor(*update.id.entity()).selectOne;
        select.reset();
        ResetAtEnd resetting{select};
        const auto what = savingWhat(update.id, *update.store);
        select.bindInteger(1, update.id.primaryKey(), what);
        std::optional<Row> row;
        if (select.step(what, StoreError::storeSaveFailed)) {
            row = readRow(select, *update.id.entity());
        }
        // An update read at version 3 whose row is still at 3 goes through; a row now at 4, or a
        // missing row, becomes a conflict, and the persisted values stay empty when the row is
        // gone.
        if (row && row->version == update.version) continue;
        MergeConflict conflict;
        conflict.objectID = update.id;
        conflict.objectDeleted = update.deleted;
        conflict.objectValues = *update.values;
        conflict.cachedValues = *update.cached;
        if (row) {
            conflict.persistedValues = std::move(row->values);
            conflict.persistedVersion = row->version;
        }
        conflicts.push_back(std::move(conflict));
        conflictIndex.push_back(index);
    }
    if (!conflicts.empty()) {
        // The policy sets each conflict's resolution and, for the resolutions that write, its
        // resolvedValues. Any conflict left unresolved fails the save with all such IDs, and the
        // transaction's destructor rolls every store back.
        policy.resolve(conflicts);
        std::vector<ManagedObjectID> unresolved;
        for (const auto& conflict : conflicts) {
            if (conflict.resolution == MergeConflict::Resolution::unresolved)
                unresolved.push_back(conflict.objectID);
        }
        if (!unresolved.empty()) throw MergeConflictError(std::move(unresolved));
    }

    // Maps each update's index to its conflict, or to null, through the indexes recorded during
    // the check.
    std::vector<MergeConflict*> conflictOf(updates.size(), nullptr);
    for (std::size_t index = 0; index < conflicts.size(); ++index) {
        conflictOf[conflictIndex[index]] = &conflicts[index];
    }
    for (std::size_t index = 0; index < updates.size(); ++index) {
        auto& update = updates[index];
        const EntityDescription& entity = *update.id.entity();
        const auto what = savingWhat(update.id, *update.store);
        EntityStatements& statements = update.store->statementsFor(entity);
        MergeConflict* conflict = conflictOf[index];
        const std::vector<AttributeValue>* values = update.values;
        std::int64_t baseVersion = update.version;
        bool rowExists = true;
        // For a conflicting update, the base version and whether the row exists come from the
        // stored row, not from what the context read. keepStore reports the stored values and
        // version and writes nothing, drop writes nothing, and any other resolution writes
        // resolvedValues.
        if (conflict != nullptr) {
            update.resolution = conflict->resolution;
            rowExists = conflict->persistedValues.has_value();
            baseVersion = conflict->persistedVersion;
            if (conflict->resolution == MergeConflict::Resolution::keepStore) {
                update.finalValues = *conflict->persistedValues;
                update.finalVersion = conflict->persistedVersion;
                continue;
            }
            if (conflict->resolution == MergeConflict::Resolution::drop) continue;
            values = &conflict->resolvedValues;
        }
        // A deletion removes the row by key whatever values were resolved; if the row is already
        // gone it deletes nothing.
        if (update.deleted) {
            statements.remove.reset();
            ResetAtEnd resetting{statements.remove};
            statements.remove.bindInteger(1, update.id.primaryKey(), what);
            statements.remove.step(what, StoreError::storeSaveFailed);
            continue;
        }
        update.finalValues = *values;
        // The version written is one past the base: an update read at 3 with no conflict writes 4,
        // and a conflict over a stored version 5 that is resolved by writing writes 6.
        update.finalVersion = baseVersion + 1;
        // When a conflict found the row gone, the object is written back under its old key through
        // insertWithKey, and otherwise through update. Parameters follow the orders made in
        // statementsFor: insertWithKey takes the key first, update takes it last.
        auto& statement = rowExists ? statements.update : statements.insertWithKey;
        statement.reset();
        ResetAtEnd resetting{statement};
        int parameter = 1;
        if (!rowExists) statement.bindInteger(parameter++, update.id.primaryKey(), what);
        statement.bindInteger(parameter++, update.finalVersion, what);
        bindValues(statement, parameter, entity, *values, update.id, *update.store);
        parameter += static_cast<int>(values->size());
        if (rowExists) statement.bindInteger(parameter++, update.id.primaryKey(), what);
        statement.step(what, StoreError::storeSaveFailed);
    }
    for (auto& insert : inserts) {
        PersistentStore::Impl& store = *insert.store;
        const auto what = savingWhat(insert.temporaryID, store);
        auto& statement = store.statementsFor(*insert.entity).insert;
        statement.reset();
        ResetAtEnd resetting{statement};
        // A new row starts at version 1, and SQLite picks its key, which is read back with
        // last_insert_rowid on the same connection right after the step.
        statement.bindInteger(1, 1, what);
        bindValues(statement, 2, *insert.entity, *insert.values, insert.temporaryID, store);
        statement.step(what, StoreError::storeSaveFailed);
        insert.assignedID =
            ManagedObjectID(insert.entity, store.identifier, sqlite3_last_insert_rowid(store.db));
    }
    // Sets each change's committed flag from the stores that got through COMMIT, both when the
    // commit succeeds and when it throws partway, so callers can tell which changes were kept.
    auto markCommitted = [&] {
        const auto& committed = transaction.committed();
        auto isCommitted = [&](PersistentStore::Impl* store) {
            return std::find(committed.begin(), committed.end(), store) != committed.end();
        };
        for (auto& insert : inserts) insert.committed = isCommitted(insert.store);
        for (auto& update : updates) update.committed = isCommitted(update.store);
    };
    try {
        transaction.commit();
    } catch (...) {
        markCommitted();
        throw;
    }
    markCommitted();
}

// Deletes the given keys of one entity in one transaction and returns, in the order given, the
// keys that actually removed a row; a key with no row, or a key repeated after its row is gone, is
// left out.
std::vector<std::int64_t> PersistentStoreCoordinator::deleteRows(
    const EntityDescription& entity, const std::vector<std::int64_t>& keys) {
    std::lock_guard lock(mutex_);
    PersistentStore::Impl& store = storeFor(entity);
    if (store.readOnly) {
        throw StoreError(StoreError::storeReadOnly, "Cannot delete " + entity.name + " from " +
                                                        store.where() + ": it is read-only");
    }
    const std::string what = "Cannot delete " + entity.name + " from " + store.where();
    // The transaction begins IMMEDIATE and checks the store's schema fingerprint, as a save does.
    Transaction transaction({&store});
    auto& statement = store.statementsFor(entity).remove;
    std::vector<std::int64_t> deleted;
    {
        ResetAtEnd resetting{statement};
        for (std::int64_t key : keys) {
            // Reset before each bind so the statement can run again; the guard resets it once more
            // after the last key or when a step throws.
            statement.reset();
            statement.bindInteger(1, key, what);
            statement.step(what, StoreError::storeSaveFailed);
            // sqlite3_changes counts the rows changed by the latest statement on this connection,
            // here the DELETE just stepped; 0 means no row had the key.
            if (sqlite3_changes(store.db) > 0) deleted.push_back(key);
        }
    }
    // If the commit throws, the destructor rolls the store back and no keys are returned.
    transaction.commit();
    return deleted;
}

}  // namespace platform
