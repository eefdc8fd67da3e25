#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/values/Data.h"
#include "platform/system/DataWriting.h"
#include "platform/values/Error.h"

namespace corvalo {

// Why hex text could not be decoded into bytes.
class DataHexError : public platform::Error {
public:
    enum class Case {
        // Kept for callers that name it; decoding never raises it (the 0x prefix is optional).
        mustStartWith0x,
        // Kept for callers that name it; decoding never raises it.
        tooShort,
        // A digit pair, or the single leading digit of an odd count, is not a hex byte.
        invalidCharacterInHexString,
        // Decoding produced a different number of bytes than the text's length promised.
        invalidStringInput,
    };

    explicit DataHexError(Case errorCase) : case_(errorCase) {}

    Case errorCase() const { return case_; }

    // "DataHexError." and the case's name.
    std::string description() const override;
    std::optional<std::string> errorDescription() const override { return description(); }
    // The index of the case.
    std::int64_t code() const override { return static_cast<std::int64_t>(case_); }

    friend bool operator==(const DataHexError& a, const DataHexError& b) {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

// One text a byte, in order: two lowercase hex digits each.
std::vector<std::string> hexPairs(const platform::Data& data);
// Two lowercase hex digits a byte, no prefix and no separators; "" for no bytes.
std::string hexString(const platform::Data& data);

// Decodes hex text, counting user-perceived characters. An optional "0x" or "0X" prefix is
// skipped; an odd digit count makes the leading digit alone the first byte ("abc" is 0A BC);
// the empty text and a lone prefix give no bytes. Each digit text is read as by parseHexByte,
// so "+f" is 0F and "-0" is 00. Throws DataHexError; never returns part of a buffer.
platform::Data fromHexString(std::string_view text);

// One or two hex digits, with an optional leading "+" or "-", as a byte: "ff" 255, "+f" 15,
// "-0" 0. Throws DataHexError invalidCharacterInHexString for an empty text, any other
// character, no digit after the sign, or a value outside 0...255.
std::uint8_t parseHexByte(std::string_view text);

// Creates the folder the path names without its last component, with every missing folder above
// it, then writes the bytes there with the options. Throws the error of whichever step failed
// (std::filesystem::filesystem_error for the folders, platform::NSError for the write); nothing
// is written when the folders cannot be made.
void writeCreatingDirectories(const platform::Data& data, const std::filesystem::path& url,
                              platform::DataWritingOptions options = {});

}  // namespace corvalo

template <>
struct std::hash<corvalo::DataHexError> {
    std::size_t operator()(const corvalo::DataHexError& error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error.errorCase()));
    }
};
