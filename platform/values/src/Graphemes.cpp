#include "platform/values/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>
#include <stdexcept>

namespace platform {

namespace {

// Creating a break iterator loads ICU's rules; one per thread is made once and reused.
icu::BreakIterator& characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made) {
            throw std::runtime_error("cannot create ICU's character break iterator");
        }
        return made;
    }();
    return *iterator;
}

}  // namespace

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
    std::vector<std::size_t> boundaries{0};
    if (text.empty()) {
        return boundaries;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("cannot read text for character boundaries");
    }
    icu::BreakIterator& iterator = characterIterator();
    iterator.setText(utext, status);
    if (U_SUCCESS(status)) {
        for (int32_t next = iterator.next(); next != icu::BreakIterator::DONE;
             next = iterator.next()) {
            boundaries.push_back(static_cast<std::size_t>(next));
        }
    }
    // The iterator keeps a pointer to the text; point it at an empty one before closing ours.
    // It keeps its own copy of that one too, so ours is closed at once: opening it on the stack
    // still takes buffer space from the heap.
    UErrorCode detach = U_ZERO_ERROR;
    UText empty = UTEXT_INITIALIZER;
    utext_openUTF8(&empty, "", 0, &detach);
    iterator.setText(&empty, detach);
    // The iterator keeps a copy of its own; the extra space that opening gave ours is freed.
    utext_close(&empty);
    utext_close(utext);
    if (U_FAILURE(status)) {
        throw std::runtime_error("cannot find character boundaries");
    }
    if (boundaries.back() != text.size()) {
        boundaries.push_back(text.size());
    }
    return boundaries;
}

std::vector<std::string_view> graphemes(std::string_view text) {
    const std::vector<std::size_t> boundaries = graphemeBoundaries(text);
    std::vector<std::string_view> characters;
    characters.reserve(boundaries.size() - 1);
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        characters.push_back(text.substr(boundaries[i - 1], boundaries[i] - boundaries[i - 1]));
    }
    return characters;
}

std::size_t graphemeCount(std::string_view text) { return graphemeBoundaries(text).size() - 1; }

}  // namespace platform
