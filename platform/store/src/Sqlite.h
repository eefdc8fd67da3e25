#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/store/AttributeValue.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/StoreError.h"

namespace platform::sqlite {

// SQL text for an identifier, whatever its characters and wherever it came from (the model, or
// a file's own tables): in double quotes, each double quote inside doubled.
inline std::string quoted(std::string_view identifier) {
    std::string text = "\"";
    for (const char c : identifier) {
        text += c;
        if (c == '"') text += '"';
    }
    return text + "\"";
}

// A StoreError for a SQLite result code; `what` says what was being done and names no values.
StoreError errorFor(int code, const std::string& what, StoreError::Code fallback);
// The StoreError for a value SQLite refused to bind.
StoreError bindError(int code, const std::string& what);

class Statement {
public:
    Statement() = default;
    // Throws with `what` (and SQLite's reason) when the SQL cannot be prepared.
    Statement(sqlite3* db, std::string_view sql,
              const std::string& what = "Cannot prepare a statement");
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }

    // `what`, in the errors below, says what was being done: a string, or a function that
    // makes one, called only when there is an error to describe.
    //
    // Binding throws a StoreError when SQLite refuses the value (too long for the connection's
    // length limit, out of memory); a refused value is never left as NULL.
    template <class What>
    void bindInteger(int index, std::int64_t value, const What& what) {
        if (const int result = sqlite3_bind_int64(statement_, index, value); result != SQLITE_OK) {
            throw bindError(result, describe(what));
        }
    }
    template <class What>
    void bindText(int index, std::string_view value, const What& what) {
        const int result = sqlite3_bind_text64(statement_, index, value.data(), value.size(),
                                               SQLITE_TRANSIENT, SQLITE_UTF8);
        if (result != SQLITE_OK) throw bindError(result, describe(what));
    }
    // Binds a value in the storage form of its attribute type (index from 1); SQLite's result
    // code, SQLITE_OK when bound.
    [[nodiscard]] int bind(int index, const AttributeValue& value);
    // SQLITE_ROW: true; SQLITE_DONE: false; anything else throws.
    template <class What>
    bool step(const What& what, StoreError::Code fallback) {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        failedStep(result, describe(what), fallback);
    }
    void reset();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    AttributeValue value(int column, AttributeType type) const;

private:
    template <class What>
    static std::string describe(const What& what) {
        if constexpr (std::is_invocable_v<const What&>) {
            return what();
        } else {
            return std::string(what);
        }
    }
    [[noreturn]] void failedStep(int result, const std::string& what, StoreError::Code fallback);

    sqlite3_stmt* statement_ = nullptr;
    sqlite3* db_ = nullptr;
};

// Runs SQL without results; throws with `what` on failure.
void execute(sqlite3* db, std::string_view sql, const std::string& what, StoreError::Code fallback);

}  // namespace platform::sqlite
