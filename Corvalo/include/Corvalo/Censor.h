#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

namespace corvalo {

// A text that must not be shown in full. Every printing path (description, debug description,
// streams, GoogleTest's value printer) shows a masked form at most revealing the first and the
// last character; the text itself is for code, through rawValue. Characters are user-perceived:
// an emoji of several code points is revealed or masked as one. Equal (and hashed) by the text
// alone.
struct Censor {
    enum class Level {
        // "***", whatever the length.
        complete,
        // One "*" per character.
        allowCharCount,
        // From 5 characters the first, "***" and the last; shorter texts "***".
        firstAndLastRevealedNoCharCount,
        // From 5 characters the first, one "*" per character between, and the last; shorter
        // texts "***".
        firstAndLastRevealedAndCharCount,
    };

    std::string rawValue;
    Level level = Level::complete;

    Censor(std::string text) : rawValue(std::move(text)) {}  // NOLINT(google-explicit-constructor)

    // The description: the masked form of rawValue at the level.
    std::string masked() const;
    std::string description() const { return masked(); }
    // "Censor: " and the masked form.
    std::string debugDescription() const { return "Censor: " + masked(); }

    friend bool operator==(const Censor& a, const Censor& b) { return a.rawValue == b.rawValue; }
};

// The masked form.
std::ostream& operator<<(std::ostream& stream, const Censor& censor);
// GoogleTest's printer: the debug description, never the text.
void PrintTo(const Censor& censor, std::ostream* stream);

}  // namespace corvalo

template <>
struct std::hash<corvalo::Censor> {
    std::size_t operator()(const corvalo::Censor& censor) const {
        return std::hash<std::string>{}(censor.rawValue);
    }
};
