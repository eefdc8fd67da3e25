#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/formats/Decoder.h"
#include "platform/formats/Encoder.h"
#include "platform/shortcut/Shortcut.h"

namespace quillary {

// The stored form of the activation shortcut: the shortcut's key code (KeyCodes::none for a
// chord of modifiers alone), its modifier flags and the characters its key produces with and
// without the modifiers. A value never changes; a new one is made for every change.
//
// Two values are equal when key code and all 64 flag bits are equal and each text is equal
// (as Unicode text, canonical equivalents being equal) or absent in both.
class SelfCodable {
public:
    SelfCodable(platform::KeyCode keyCode, platform::ModifierFlags modifierFlags,
                std::optional<std::string> characters = std::nullopt,
                std::optional<std::string> charactersIgnoringModifiers = std::nullopt);
    // A copy of the recorder's shortcut.
    explicit SelfCodable(const platform::Shortcut& shortcut);

    // The recorder's shortcut of the same four fields (which keeps only the shift, control,
    // option and command flags).
    platform::Shortcut makeShortcut() const;

    platform::KeyCode keyCode() const { return keyCode_; }
    platform::ModifierFlags modifierFlags() const { return modifierFlags_; }
    const std::optional<std::string>& characters() const { return characters_; }
    const std::optional<std::string>& charactersIgnoringModifiers() const {
        return charactersIgnoringModifiers_;
    }

    friend bool operator==(const SelfCodable& a, const SelfCodable& b);
    // Key code, flags, then for each text a presence marker followed by the text.
    std::size_t hashValue() const;

    // A keyed container: "keyCode" and "modifierFlags" as integers, then "characters" and
    // "charactersIgnoringModifiers" when present. Decoding requires both integers.
    void encode(platform::Encoder& encoder) const;
    static SelfCodable decode(const platform::Decoder& decoder);

private:
    platform::KeyCode keyCode_;
    platform::ModifierFlags modifierFlags_;
    std::optional<std::string> characters_;
    std::optional<std::string> charactersIgnoringModifiers_;
};

}  // namespace quillary

template <>
struct std::hash<quillary::SelfCodable> {
    std::size_t operator()(const quillary::SelfCodable& value) const noexcept {
        return value.hashValue();
    }
};
