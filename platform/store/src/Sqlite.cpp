/*
 * Wraps the SQLite C API for the store: maps result codes to StoreError values, owns one prepared
 * statement at a time, binds AttributeValue variants in their storage form and reads columns back
 * by attribute type. Negative zero gets its own storage as an eight-byte blob, so bindReal and
 * columnReal must be used together for every REAL-typed value. A Statement is prepared once, then
 * bound, stepped until SQLITE_DONE and reset before reuse; a failed step resets it before
 * throwing.
 */
#include "Sqlite.h"

#include <bit>
#include <cmath>
#include <utility>

namespace platform::sqlite {

namespace {

// A REAL column keeps a whole-numbered value as an integer, and an integer has no negative
// zero: -0.0 is kept instead as the eight bytes of its IEEE 754 form, most significant first,
// which the column's affinity leaves alone. Every other double is stored as a REAL.
int bindReal(sqlite3_stmt* statement, int index, double number) {
    // Only -0.0 falls through: 0.0 has no sign bit, and any nonzero value, NaN included, fails the
    // first test.
    if (number != 0.0 || !std::signbit(number)) return sqlite3_bind_double(statement, index, number);
    const auto bits = std::bit_cast<std::uint64_t>(number);
    unsigned char bytes[8];
    for (int byte = 0; byte < 8; ++byte) {
        // Byte 0 takes bits 63..56, so -0.0 (0x8000000000000000) becomes 80 00 00 00 00 00 00 00.
        bytes[byte] = static_cast<unsigned char>(bits >> (56 - 8 * byte));
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which are a local array gone once this
    // returns.
    return sqlite3_bind_blob(statement, index, bytes, sizeof bytes, SQLITE_TRANSIENT);
}

double columnReal(sqlite3_stmt* statement, int column) {
    // Only an eight-byte blob is taken as a stored double; it is rebuilt most significant byte
    // first, mirroring bindReal.
    if (sqlite3_column_type(statement, column) == SQLITE_BLOB &&
        sqlite3_column_bytes(statement, column) == 8) {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
        std::uint64_t bits = 0;
        for (int byte = 0; byte < 8; ++byte) bits = (bits << 8) | bytes[byte];
        return std::bit_cast<double>(bits);
    }
    return sqlite3_column_double(statement, column);
}

}  // namespace

StoreError errorFor(int code, const std::string& what, StoreError::Code fallback) {
    // Extended codes keep their primary code in the low byte, so every extended form of
    // SQLITE_BUSY, for example, maps like SQLITE_BUSY itself.
    const int primary = code & 0xff;
    StoreError::Code kind = fallback;
    // Codes not named below keep the fallback kind and SQLite's own text for the code.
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

StoreError bindError(int code, const std::string& what) {
    // Checked before errorFor, whose switch has no case for SQLITE_TOOBIG and would otherwise
    // report only SQLite's generic text.
    if (code == SQLITE_TOOBIG) {
        return StoreError(StoreError::storeSaveFailed,
                          what + ": the value is longer than the store allows");
    }
    return errorFor(code, what, StoreError::storeSaveFailed);
}

Statement::Statement(sqlite3* db, std::string_view sql, const std::string& what) : db_(db) {
    // SQLITE_PREPARE_PERSISTENT marks the statement as long-lived; only the first sql.size() bytes
    // are compiled.
    const int result = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (result != SQLITE_OK) {
        // Finalizing a null handle is a no-op, so this is harmless when preparation left no
        // statement.
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        // The connection's extended code describes why preparation failed; errors here default to
        // fetchFailed.
        throw errorFor(sqlite3_extended_errcode(db), what, StoreError::fetchFailed);
    }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), db_(other.db_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement held before the move is finalized first, or it would leak.
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        db_ = other.db_;
    }
    return *this;
}

int Statement::bind(int index, const AttributeValue& value) {
    // The 64-bit forms: a length never wraps, and one past the connection's limit is refused
    // with SQLITE_TOOBIG instead of being cut or bound as NULL.
    struct Binder {
        sqlite3_stmt* s;
        int i;
        int operator()(const std::monostate&) const { return sqlite3_bind_null(s, i); }
        int operator()(std::int64_t number) const { return sqlite3_bind_int64(s, i, number); }
        int operator()(double number) const { return bindReal(s, i, number); }
        int operator()(bool flag) const { return sqlite3_bind_int64(s, i, flag ? 1 : 0); }
        // SQLITE_STATIC: the string must stay alive and unchanged until the statement is rebound,
        // reset with cleared bindings, or finalized.
        int operator()(const std::string& text) const {
            return sqlite3_bind_text64(s, i, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        }
        int operator()(const Date& date) const {
            // A date is stored as its seconds since the reference date, through bindReal so -0.0
            // keeps its sign.
            return bindReal(s, i, date.timeIntervalSinceReferenceDate());
        }
        int operator()(const Data& data) const {
            // SQLite binds a null pointer as NULL, whatever the length: an empty value stays
            // an empty blob, not nil.
            if (data.size() == 0) return sqlite3_bind_zeroblob(s, i, 0);
            return sqlite3_bind_blob64(s, i, data.data(), data.size(), SQLITE_STATIC);
        }
        int operator()(const UUID& uuid) const {
            // Copied (SQLITE_TRANSIENT) because bytes() may not outlive this call; always exactly
            // 16 bytes.
            return sqlite3_bind_blob(s, i, uuid.bytes().data(), 16, SQLITE_TRANSIENT);
        }
    };
    return std::visit(Binder{statement_, index}, value);
}

void Statement::failedStep(int result, const std::string& what, StoreError::Code fallback) {
    // Read before the reset so the code reported is the step's; when it is SQLITE_OK the step's
    // own result is used.
    const int code = sqlite3_extended_errcode(db_);
    // Resetting leaves the statement ready to be stepped again by a caller that catches the error.
    sqlite3_reset(statement_);
    throw errorFor(code != SQLITE_OK ? code : result, what, fallback);
}

void Statement::reset() {
    sqlite3_reset(statement_);
    // Clearing bindings sets every parameter back to NULL, so a parameter not bound again does not
    // reuse an old value.
    sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    // NULL gives an empty string; the length comes from sqlite3_column_bytes after the text call,
    // so embedded NUL bytes are kept.
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
}

AttributeValue Statement::value(int column, AttributeType type) const {
    // A NULL column is nil for every attribute type.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::monostate{};
    switch (type) {
        case AttributeType::integer16:
        case AttributeType::integer32:
        case AttributeType::integer64:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
        case AttributeType::double_:
            return columnReal(statement_, column);
        case AttributeType::boolean:
            // Any nonzero stored integer reads as true.
            return sqlite3_column_int64(statement_, column) != 0;
        case AttributeType::string:
            return text(column);
        case AttributeType::date:
            return Date(columnReal(statement_, column));
        case AttributeType::binaryData: {
            const void* bytes = sqlite3_column_blob(statement_, column);
            return Data(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
        }
        case AttributeType::uuid: {
            const auto* bytes =
                static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
            UUID::Bytes raw{};
            // Only a 16-byte blob is copied; any other column leaves raw value-initialized.
            if (bytes != nullptr && sqlite3_column_bytes(statement_, column) == 16) {
                std::copy(bytes, bytes + 16, raw.begin());
            }
            return UUID(raw);
        }
    }
    // Reached only for a type value outside the enumerators listed above.
    return std::monostate{};
}

void execute(sqlite3* db, std::string_view sql, const std::string& what,
             StoreError::Code fallback) {
    // Prepared with the default description, so a preparation failure names "Cannot prepare a
    // statement", not `what`.
    Statement statement(db, sql);
    // Rows, if any, are stepped past and discarded until SQLITE_DONE.
    while (statement.step(what, fallback)) {
    }
}

}  // namespace platform::sqlite
