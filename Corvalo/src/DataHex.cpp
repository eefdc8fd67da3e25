#include "Corvalo/DataHex.h"

#include <cstdio>

#include "platform/values/Graphemes.h"

namespace corvalo {

std::string DataHexError::description() const {
    switch (case_) {
        case Case::mustStartWith0x:
            return "DataHexError.mustStartWith0x";
        case Case::tooShort:
            return "DataHexError.tooShort";
        case Case::invalidCharacterInHexString:
            return "DataHexError.invalidCharacterInHexString";
        case Case::invalidStringInput:
            return "DataHexError.invalidStringInput";
    }
    return "DataHexError";
}

std::vector<std::string> hexPairs(const platform::Data& data) {
    std::vector<std::string> pairs;
    pairs.reserve(data.size());
    for (const std::uint8_t byte : data) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02hhx", byte);
        pairs.emplace_back(pair, 2);
    }
    return pairs;
}

std::string hexString(const platform::Data& data) {
    std::string text;
    text.reserve(data.size() * 2);
    for (const auto& pair : hexPairs(data)) {
        text += pair;
    }
    return text;
}

std::uint8_t parseHexByte(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    if (at == text.size()) {
        throw DataHexError(DataHexError::Case::invalidCharacterInHexString);
    }
    unsigned value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            throw DataHexError(DataHexError::Case::invalidCharacterInHexString);
        }
        value = value * 16 + digit;
        // Only zero survives a minus sign; nothing above a byte fits.
        if (value > 0xFF || (negative && value != 0)) {
            throw DataHexError(DataHexError::Case::invalidCharacterInHexString);
        }
    }
    return static_cast<std::uint8_t>(value);
}

platform::Data fromHexString(std::string_view text) {
    const std::vector<std::size_t> boundaries = platform::graphemeBoundaries(text);
    // The text of characters first to last - 1.
    const auto characters = [&](std::size_t first, std::size_t last) {
        return text.substr(boundaries[first], boundaries[last] - boundaries[first]);
    };
    const std::size_t count = boundaries.size() - 1;
    std::size_t next = 0;
    if (count >= 2) {
        const std::string_view prefix = characters(0, 2);
        if (prefix == "0x" || prefix == "0X") {
            next = 2;
        }
    }
    const std::size_t digitCount = count - next;
    if (digitCount == 0) {
        return {};
    }
    const std::size_t expected = (digitCount + 1) / 2;
    std::vector<std::uint8_t> bytes(expected, 0);
    std::size_t written = 0;
    if (digitCount % 2 == 1) {
        bytes[written++] = parseHexByte(characters(next, next + 1));
        next += 1;
    }
    for (; next + 2 <= count && written < expected; next += 2) {
        bytes[written++] = parseHexByte(characters(next, next + 2));
    }
    if (written != expected || next != count) {
        throw DataHexError(DataHexError::Case::invalidStringInput);
    }
    return platform::Data(std::move(bytes));
}

void writeCreatingDirectories(const platform::Data& data, const std::filesystem::path& url,
                              platform::DataWritingOptions options) {
    const std::filesystem::path folder = url.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
    platform::writeData(data, url, options);
}

}  // namespace corvalo
