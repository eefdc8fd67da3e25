#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store/AttributeValue.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/StoreError.h"

namespace platform::sqlite {

// SQL text for an identifier the model checked (isPlainIdentifier): always quoted.
inline std::string quoted(std::string_view identifier) {
    return "\"" + std::string(identifier) + "\"";
}

// A StoreError for a SQLite result code; `what` says what was being done and names no values.
StoreError errorFor(int code, const std::string& what, StoreError::Code fallback);

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }

    void bindInteger(int index, std::int64_t value);
    void bindText(int index, std::string_view value);
    // Binds a value in the storage form of its attribute type (index from 1).
    void bind(int index, const AttributeValue& value);
    // SQLITE_ROW: true; SQLITE_DONE: false; anything else throws with `what`.
    bool step(const std::string& what, StoreError::Code fallback);
    void reset();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    AttributeValue value(int column, AttributeType type) const;

private:
    sqlite3_stmt* statement_ = nullptr;
    sqlite3* db_ = nullptr;
};

// Runs SQL without results; throws with `what` on failure.
void execute(sqlite3* db, std::string_view sql, const std::string& what, StoreError::Code fallback);

}  // namespace platform::sqlite
