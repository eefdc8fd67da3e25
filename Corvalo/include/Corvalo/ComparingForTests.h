#pragma once

#include <concepts>
#include <filesystem>
#include <functional>
#include <optional>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/values/Data.h"
#include "platform/formats/JSONEncoder.h"
#include "platform/values/URL.h"

// Puts an expected and an actual output side by side as files in one folder, for a person or a
// file-comparison tool to inspect, and can reveal the two in the desktop's file viewer. It
// compares nothing itself.
namespace corvalo::ComparingForTests {

// One side of a comparison: bytes to write into a new file with the given extension, or an
// existing file to copy (its own extension is kept).
class Resource {
public:
    struct Bytes {
        platform::Data data;
        std::string fileExtension;
    };

    static Resource data(platform::Data data, std::string fileExtension) {
        return Resource(Bytes{std::move(data), std::move(fileExtension)});
    }
    static Resource url(platform::URL url) { return Resource(std::move(url)); }

    // The text's UTF-8 bytes, extension "txt".
    static Resource text(std::string_view text);
    // The value as JSON, extension "json"; without an encoder, pretty printed with sorted keys.
    // Throws the encoder's error.
    template <platform::Encodable T>
    static Resource json(const T& value, std::optional<platform::JSONEncoder> encoder = {}) {
        if (!encoder) {
            encoder.emplace();
            encoder->outputFormatting = {.prettyPrinted = true, .sortedKeys = true};
        }
        return data(encoder->encode(value), "json");
    }
    // The value's ordinary description (see describe()) laid out one ", "-separated part per
    // line, each part followed by ",\n"; white space and line ends of every script before a
    // part are dropped, and so is a part that is empty.
    template <class T>
    static Resource describing(const T& value);
    static Resource describingText(std::string_view description);

    const Bytes* bytes() const { return std::get_if<Bytes>(&storage_); }
    const platform::URL* file() const { return std::get_if<platform::URL>(&storage_); }

private:
    explicit Resource(std::variant<Bytes, platform::URL> storage) : storage_(std::move(storage)) {}
    std::variant<Bytes, platform::URL> storage_;
};

// Shows files selected in the desktop's file viewer.
using FileViewer = std::function<void(const std::vector<std::filesystem::path>& paths)>;

// The viewer that revealing uses, for the whole process; a program sets it where it assembles
// its desktop services. Without one (or with an empty one) revealing does nothing.
void setFileViewer(FileViewer viewer);

// Writes "expectation.<ext>" and "result.<ext>" (no "." for an empty extension) and, with a
// context, "context.txt" into the folder, made with its missing parents; without a folder into
// a new folder named by a fresh UUID inside the temporary directory. Bytes replace an existing
// file; a copy fails when the file exists. Prints "Comparing files in " and the folder URL,
// then, when asked, reveals the two files. Throws the first file-system error as an NSError of
// the Cocoa domain; files written before it stay.
void writeForComparison(const Resource& expectation, const Resource& result,
                        const std::optional<platform::URL>& folder = std::nullopt,
                        const std::optional<std::string>& context = std::nullopt,
                        bool reveal = false);

// The ordinary description of a value, as printing shows it: a text as it is; a value with a
// description() its description; anything streamable as streamed; a range as "[a, b, c]"
// with texts in quotes.
template <class T>
std::string describe(const T& value);

namespace detail {

template <class T>
std::string describeElement(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return "\"" + std::string(std::string_view(value)) + "\"";
    } else {
        return describe(value);
    }
}

}  // namespace detail

template <class T>
std::string describe(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (requires {
                             { value.description() } -> std::convertible_to<std::string>;
                         }) {
        return value.description();
    } else if constexpr (std::same_as<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (requires(std::ostream & stream) { stream << value; }) {
        std::ostringstream stream;
        stream << value;
        return stream.str();
    } else if constexpr (std::ranges::input_range<const T>) {
        std::string text = "[";
        bool first = true;
        for (const auto& element : value) {
            text += first ? "" : ", ";
            text += detail::describeElement(element);
            first = false;
        }
        return text + "]";
    } else {
        static_assert(std::is_void_v<T>, "the value has no description");
    }
}

template <class T>
Resource Resource::describing(const T& value) {
    return describingText(describe(value));
}

}  // namespace corvalo::ComparingForTests
