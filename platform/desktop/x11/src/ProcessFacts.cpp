#include "ProcessFacts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/values/Utf8.h"

namespace platform::xdg {

namespace {

std::filesystem::path procOf(pid_t pid) { return "/proc/" + std::to_string(pid); }

// A file of /proc, whole: its size shows only as it is read.
std::string readWhole(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

}  // namespace

ProcessFacts readProcessFacts(pid_t pid) {
    ProcessFacts facts;
    auto add = [&](std::string name) {
        if (!name.empty() && std::find(facts.executableNames.begin(), facts.executableNames.end(),
                                       name) == facts.executableNames.end()) {
            facts.executableNames.push_back(std::move(name));
        }
    };
    std::error_code error;
    auto executable = std::filesystem::read_symlink(procOf(pid) / "exe", error);
    if (!error) {
        std::string name = executable.filename().string();
        // The link of an executable replaced since the process started.
        constexpr std::string_view deleted = " (deleted)";
        if (name.size() > deleted.size() && name.ends_with(deleted)) {
            name.resize(name.size() - deleted.size());
        }
        add(std::move(name));
    }
    // Whole: an entry may be told by an argument that comes after many others.
    const std::string commandLine = readWhole(procOf(pid) / "cmdline");
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < commandLine.size();) {
        std::size_t end = commandLine.find('\0', start);
        if (end == std::string::npos) end = commandLine.size();
        arguments.push_back(commandLine.substr(start, end - start));
        start = end + 1;
    }
    if (!arguments.empty()) {
        add(std::filesystem::path(arguments.front()).filename().string());
        arguments.erase(arguments.begin());
    }
    facts.arguments = std::move(arguments);
    return facts;
}

std::optional<std::string> processName(pid_t pid) {
    std::string name = readWhole(procOf(pid) / "comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
    if (name.empty()) return std::nullopt;
    return latin1ToUtf8(name);
}

}  // namespace platform::xdg
