#include "Sqlite.h"

#include <utility>

namespace platform::sqlite {

StoreError errorFor(int code, const std::string& what, StoreError::Code fallback) {
    const int primary = code & 0xff;
    StoreError::Code kind = fallback;
    std::string reason = sqlite3_errstr(code);
    switch (primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            kind = StoreError::storeLocked;
            reason = "the store is locked by another writer";
            break;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            kind = StoreError::storeReadOnly;
            reason = "the store is read-only";
            break;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            kind = StoreError::storeOpenFailed;
            reason = "the file is not a store or is damaged";
            break;
        default:
            break;
    }
    return StoreError(kind, what + ": " + reason);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const int result = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        throw errorFor(result, "Cannot prepare a statement", StoreError::fetchFailed);
    }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), db_(other.db_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        db_ = other.db_;
    }
    return *this;
}

void Statement::bindInteger(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
}

void Statement::bindText(int index, std::string_view value) {
    sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
}

void Statement::bind(int index, const AttributeValue& value) {
    struct Binder {
        sqlite3_stmt* s;
        int i;
        void operator()(const std::monostate&) const { sqlite3_bind_null(s, i); }
        void operator()(std::int64_t number) const { sqlite3_bind_int64(s, i, number); }
        void operator()(double number) const { sqlite3_bind_double(s, i, number); }
        void operator()(bool flag) const { sqlite3_bind_int64(s, i, flag ? 1 : 0); }
        void operator()(const std::string& text) const {
            sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        }
        void operator()(const Date& date) const {
            sqlite3_bind_double(s, i, date.timeIntervalSinceReferenceDate());
        }
        void operator()(const Data& data) const {
            sqlite3_bind_blob(s, i, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
        }
        void operator()(const UUID& uuid) const {
            sqlite3_bind_blob(s, i, uuid.bytes().data(), 16, SQLITE_TRANSIENT);
        }
    };
    std::visit(Binder{statement_, index}, value);
}

bool Statement::step(const std::string& what, StoreError::Code fallback) {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    const int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(statement_);
    throw errorFor(code != SQLITE_OK ? code : result, what, fallback);
}

void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
}

AttributeValue Statement::value(int column, AttributeType type) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::monostate{};
    switch (type) {
        case AttributeType::integer16:
        case AttributeType::integer32:
        case AttributeType::integer64:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
        case AttributeType::double_:
            return sqlite3_column_double(statement_, column);
        case AttributeType::boolean:
            return sqlite3_column_int64(statement_, column) != 0;
        case AttributeType::string:
            return text(column);
        case AttributeType::date:
            return Date(sqlite3_column_double(statement_, column));
        case AttributeType::binaryData: {
            const void* bytes = sqlite3_column_blob(statement_, column);
            return Data(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
        }
        case AttributeType::uuid: {
            const auto* bytes =
                static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
            UUID::Bytes raw{};
            if (bytes != nullptr && sqlite3_column_bytes(statement_, column) == 16) {
                std::copy(bytes, bytes + 16, raw.begin());
            }
            return UUID(raw);
        }
    }
    return std::monostate{};
}

void execute(sqlite3* db, std::string_view sql, const std::string& what,
             StoreError::Code fallback) {
    Statement statement(db, sql);
    while (statement.step(what, fallback)) {
    }
}

}  // namespace platform::sqlite
