#include "Quillary/SelfCodable.h"

#include <functional>

#include "CanonicalText.h"
#include "Corvalo/HashCombine.h"
#include "platform/formats/Codable.h"

namespace quillary {
namespace {

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && !b;
    return *a == *b || canonicalText(*a) == canonicalText(*b);
}

std::size_t feedText(std::size_t seed, const std::optional<std::string>& text) {
    seed = corvalo::hashCombine(seed, text ? 1 : 0);
    return text ? corvalo::hashCombine(seed, canonicalText(*text)) : seed;
}

}  // namespace

SelfCodable::SelfCodable(platform::KeyCode keyCode, platform::ModifierFlags modifierFlags,
                         std::optional<std::string> characters,
                         std::optional<std::string> charactersIgnoringModifiers)
    : keyCode_(keyCode),
      modifierFlags_(modifierFlags),
      characters_(std::move(characters)),
      charactersIgnoringModifiers_(std::move(charactersIgnoringModifiers)) {}

SelfCodable::SelfCodable(const platform::Shortcut& shortcut)
    : SelfCodable(shortcut.keyCode(), shortcut.modifierFlags(), shortcut.characters(),
                  shortcut.charactersIgnoringModifiers()) {}

platform::Shortcut SelfCodable::makeShortcut() const {
    return platform::Shortcut(keyCode_, modifierFlags_, characters_, charactersIgnoringModifiers_);
}

bool operator==(const SelfCodable& a, const SelfCodable& b) {
    return a.keyCode_ == b.keyCode_ && a.modifierFlags_ == b.modifierFlags_ &&
           sameText(a.characters_, b.characters_) &&
           sameText(a.charactersIgnoringModifiers_, b.charactersIgnoringModifiers_);
}

std::size_t SelfCodable::hashValue() const {
    std::size_t seed = corvalo::hashCombine(0, keyCode_);
    seed = corvalo::hashCombine(seed, modifierFlags_);
    seed = feedText(seed, characters_);
    return feedText(seed, charactersIgnoringModifiers_);
}

void SelfCodable::encode(platform::Encoder& encoder) const {
    auto container = encoder.container();
    container.encode(keyCode_, "keyCode");
    container.encode(modifierFlags_, "modifierFlags");
    container.encodeIfPresent(characters_, "characters");
    container.encodeIfPresent(charactersIgnoringModifiers_, "charactersIgnoringModifiers");
}

SelfCodable SelfCodable::decode(const platform::Decoder& decoder) {
    const auto container = decoder.container();
    auto keyCode = container.decode<platform::KeyCode>("keyCode");
    auto modifierFlags = container.decode<platform::ModifierFlags>("modifierFlags");
    return SelfCodable(keyCode, modifierFlags, container.decodeIfPresent<std::string>("characters"),
                       container.decodeIfPresent<std::string>("charactersIgnoringModifiers"));
}

}  // namespace quillary
