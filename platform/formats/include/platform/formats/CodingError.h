#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/values/Error.h"

namespace platform {

// One step of a coding path: a key of a keyed container, or the position in an unkeyed one
// (text "Index <n>", with the number also kept as intValue).
struct CodingKey {
    std::string stringValue;
    std::optional<std::int64_t> intValue;

    static CodingKey named(std::string name) { return CodingKey{std::move(name), std::nullopt}; }
    static CodingKey index(std::int64_t position) {
        return CodingKey{"Index " + std::to_string(position), position};
    }
    friend bool operator==(const CodingKey&, const CodingKey&) = default;
};

// The keys from the top-level value down to the value being coded.
using CodingPath = std::vector<CodingKey>;

// The path one key further down.
inline CodingPath appended(CodingPath path, CodingKey key) {
    path.push_back(std::move(key));
    return path;
}

// A path as text: "items[2].name"; the empty path is "(top level)".
std::string describeCodingPath(const CodingPath& path);

// Where an encoding or decoding failed and why. The description names types, keys and kinds of
// values, never the values or bytes themselves, so that it can be printed safely.
struct CodingErrorContext {
    CodingPath codingPath;
    std::string debugDescription;
};

// A value that the encoder cannot represent.
class EncodingError : public Error {
public:
    enum class Kind { invalidValue };

    static EncodingError invalidValue(CodingErrorContext context) {
        return EncodingError(Kind::invalidValue, std::move(context));
    }

    Kind kind() const { return kind_; }
    const CodingErrorContext& context() const { return context_; }
    const CodingPath& codingPath() const { return context_.codingPath; }

    // "EncodingError.invalidValue: <what> Coding path: <path>."
    std::string description() const override;
    std::int64_t code() const override { return 4866; }

private:
    EncodingError(Kind kind, CodingErrorContext context)
        : kind_(kind), context_(std::move(context)) {}

    Kind kind_;
    CodingErrorContext context_;
};

// Coded data that does not hold the value asked for.
class DecodingError : public Error {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    // The value is of another kind than the type expects.
    static DecodingError typeMismatch(std::string type, CodingErrorContext context);
    // A null (or nothing at all) where a value of the type is expected.
    static DecodingError valueNotFound(std::string type, CodingErrorContext context);
    // A keyed container lacks the key; the key is the last step of the path.
    static DecodingError keyNotFound(std::string key, CodingErrorContext context);
    // The data is not what it claims to be: no valid property list, a number out of range.
    static DecodingError dataCorrupted(CodingErrorContext context);

    Kind kind() const { return kind_; }
    // The expected type for typeMismatch and valueNotFound, the key for keyNotFound.
    const std::string& subject() const { return subject_; }
    const CodingErrorContext& context() const { return context_; }
    const CodingPath& codingPath() const { return context_.codingPath; }

    // "DecodingError.<kind>: <what> Coding path: <path>."
    std::string description() const override;
    std::int64_t code() const override { return kind_ == Kind::dataCorrupted ? 4864 : 4865; }

private:
    DecodingError(Kind kind, std::string subject, CodingErrorContext context)
        : kind_(kind), subject_(std::move(subject)), context_(std::move(context)) {}

    Kind kind_;
    std::string subject_;
    CodingErrorContext context_;
};

}  // namespace platform
