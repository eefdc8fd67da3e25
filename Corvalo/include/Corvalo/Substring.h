#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/values/Error.h"

namespace corvalo {

// A window onto a UTF-8 base text: the base and two positions in it, the lower end (included)
// and the upper end (excluded). Windows move their ends by counts of user-perceived characters
// (a letter with combining marks, a flag of two regional indicators: one character each),
// always within the base text; positions are byte offsets into the base and always lie on
// character boundaries.
//
// Every move comes in two forms: advancing...() returns a new window and leaves this one
// alone; advance...() changes this window in place and leaves it as it was when it throws.
// Windows made from one another share their base text; none is ever copied.
class Substring {
public:
    class WindowError;

    struct Range {
        std::size_t lowerBound = 0;
        std::size_t upperBound = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    // The window over the whole text.
    explicit Substring(std::string base);
    // The window over range, byte offsets into base; std::out_of_range when the range leaves
    // the text, is reversed or cuts a character.
    Substring(std::string base, Range range);

    const std::string& base() const;
    // The window's ends as byte offsets into the base.
    Range range() const;
    // The window's text.
    std::string_view text() const;

    // Both ends move count characters (towards the start when negative); the leading end moves
    // first, so a shift that would leave the base fails before the trailing end is touched.
    Substring advancingWindow(std::int64_t count) const;
    void advanceWindow(std::int64_t count);
    // The same width, starting at the base's start or ending at its end; these cannot fail.
    Substring advancingWindowToStart() const;
    void advanceWindowToStart();
    Substring advancingWindowToEnd() const;
    void advanceWindowToEnd();
    // One end moves count characters; the window may shrink to empty but never turn around.
    Substring advancingUpperBound(std::int64_t count) const;
    void advanceUpperBound(std::int64_t count);
    Substring advancingLowerBound(std::int64_t count) const;
    void advanceLowerBound(std::int64_t count);

private:
    struct Text;

    Substring(std::shared_ptr<const Text> base, std::size_t lower, std::size_t upper);

    // The window from character lower to character upper of the same base.
    Substring window(std::size_t lower, std::size_t upper) const;
    // The character position count characters from `from`, or nothing when the move would pass
    // `limit` (landing on it succeeds) or leave the base.
    std::optional<std::size_t> offset(std::size_t from, std::int64_t count,
                                      std::size_t limit) const;
    std::size_t characterCount() const;

    std::shared_ptr<const Text> base_;
    // Character positions: the n-th boundary of the base.
    std::size_t lower_ = 0;
    std::size_t upper_ = 0;
};

// Why a window could not move.
class Substring::WindowError : public platform::Error {
public:
    enum class Case {
        // An end would pass the base's start, or the upper end the lower one.
        exceedsLowerBound = 0,
        // An end would pass the base's end, or the lower end the upper one.
        exceedsUpperBound = 1,
    };

    explicit WindowError(Case errorCase) : case_(errorCase) {}

    Case errorCase() const { return case_; }

    // "WindowError." and the case's name.
    std::string description() const override;
    std::int64_t code() const override { return static_cast<std::int64_t>(case_); }

    friend bool operator==(const WindowError& a, const WindowError& b) {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

}  // namespace corvalo

template <>
struct std::hash<corvalo::Substring::WindowError> {
    std::size_t operator()(const corvalo::Substring::WindowError& error) const {
        return std::hash<int>{}(static_cast<int>(error.errorCase()));
    }
};
