/*
 * Converts bytes to standard base64 text with '=' padding and back; decoding skips spaces, tabs
 * and line breaks and returns nullopt for any other character outside the alphabet.
 */
#include "platform/formats/Base64.h"

namespace platform {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int digitValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool skippedBetweenDigits(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string base64Encoded(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Each started group of three bytes becomes four characters, so four bytes reserve eight.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t chunk = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (count > 1) chunk |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (count > 2) chunk |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k) {
            // A group of count bytes gives count+1 digits and '=' for the rest: the single byte
            // 0x4D gives chunk 0x4D0000, digits 19 and 16, so the text is TQ==.
            text += k <= count ? alphabet[(chunk >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    bool padded = false;
    for (char c : text) {
        // Padding is not counted; after the first '=' only more '=' and whitespace may follow,
        // since any digit then returns nullopt.
        if (c == '=') {
            padded = true;
            continue;
        }
        if (skippedBetweenDigits(c)) continue;
        const int digit = digitValue(c);
        if (digit < 0 || padded) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(digit);
        bits += 6;
        // Each digit adds six bits and a byte is taken once eight are held; bits left over after
        // the last digit are dropped.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    return bytes;
}

}  // namespace platform
