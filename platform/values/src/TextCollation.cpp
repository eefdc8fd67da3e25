/*
 * Compares and orders UTF-8 text by a locale's rules through an ICU collator. makeCollator turns a
 * POSIX locale name into an ICU one, falls back to the root locale when ICU cannot build that
 * collator, and sets it to ignore case but not accents, with normalization on. forEnvironment
 * takes the locale from LC_ALL, then LC_COLLATE, then LANG. compare maps ICU's result to -1, 0 or
 * 1, and sortKey gives bytes whose plain comparison orders texts as the collator does.
 */
#include "platform/values/TextCollation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace platform {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// ICU's name of a POSIX locale: its language and territory, without encoding or modifier.
std::string icuLocaleName(std::string_view locale) {
    // Example: "de_DE.UTF-8@euro" becomes "de_DE", and "C.UTF-8" becomes "C", which then yields
    // the empty name.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") return {};
    return std::string(locale);
}

std::unique_ptr<icu::Collator> makeCollator(std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string name = icuLocaleName(locale);
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(
        name.empty() ? icu::Locale::getRoot() : icu::Locale(name.c_str()), status));
    if (U_FAILURE(status) || !collator) {
        // ICU calls do nothing when handed a failing status, so it is reset before the retry with
        // the root locale.
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (U_FAILURE(status) || !collator) throw std::runtime_error("cannot create ICU's collator");
    // Letters and their accents count, their case does not.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    return collator;
}

}  // namespace

TextCollation::TextCollation(std::string_view locale) : collator_(makeCollator(locale)) {}

TextCollation::~TextCollation() = default;
TextCollation::TextCollation(TextCollation&&) noexcept = default;
TextCollation& TextCollation::operator=(TextCollation&&) noexcept = default;

TextCollation TextCollation::forEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        // A set but empty variable is skipped, moving on to the next one.
        if (value != nullptr && value[0] != '\0') return TextCollation(value);
    }
    return TextCollation("");
}

int TextCollation::compare(std::string_view a, std::string_view b) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator_->compare(unicode(a), unicode(b), status);
    // Any result other than less or greater, including one left after a failing status, reads as
    // equal.
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

std::string TextCollation::sortKey(std::string_view text) const {
    const icu::UnicodeString source = unicode(text);
    // The first attempt uses 64 bytes; getSortKey reports the full length it needs, so a longer
    // key is fetched again with exactly that size.
    std::vector<uint8_t> key(64);
    for (;;) {
        const int32_t size =
            collator_->getSortKey(source, key.data(), static_cast<int32_t>(key.size()));
        if (size <= static_cast<int32_t>(key.size())) {
            // The key ends in a zero byte, which a string of its size does without.
            return std::string(key.begin(), key.begin() + std::max(size - 1, 0));
        }
        key.resize(static_cast<std::size_t>(size));
    }
}

}  // namespace platform
