#include "Lazarel/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <limits>

namespace lazarel {

std::optional<std::int32_t> parseProcessID(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 31 : std::uint64_t{std::numeric_limits<std::int32_t>::max()};
    if (magnitude > limit) return std::nullopt;
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                   std::ostream& err) {
    CLI::App app{"", "lazarel"};
    // The parser's own message under the prefix every error of the program has, then the usage.
    app.failure_message([](const CLI::App* parser, const CLI::Error& error) {
        return "Error: " + std::string(error.what()) + "\n" + parser->help();
    });

    // Both are read as text and checked here: the parser's own number reading would take
    // hexadecimal, octal and surrounding spaces.
    std::string watchPID;
    std::string path;
    app.add_option("--watch-pid", watchPID)
        ->required()
        ->type_name("<watch-pid>")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return parseProcessID(text) ? "" : "a process id in decimal is required";
            },
            "", "decimal 32-bit integer"));
    app.add_option("--app", path)
        ->required()
        ->type_name("<app>")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return text.empty() ? "a path is required" : "";
            },
            "", "non-empty path"));

    try {
        // The parser takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // The parser checks what is missing before what is left over, but an argument it does
        // not know is the likelier mistake: "lazarel 42" lacks --watch-pid because the option
        // was not written. So leftovers are named first.
        const std::vector<std::string> leftovers = app.remaining();
        if (error.get_exit_code() != 0 && !leftovers.empty()) {
            // The error names them from the last, so they go in last first.
            app.exit(CLI::ExtrasError({leftovers.rbegin(), leftovers.rend()}), out, err);
            return usageExitStatus;
        }
        const int status = app.exit(error, out, err);
        return status == 0 ? 0 : usageExitStatus;
    }
    return Lazarel{.watchPID = *parseProcessID(watchPID), .app = std::filesystem::absolute(path)};
}

}  // namespace lazarel
