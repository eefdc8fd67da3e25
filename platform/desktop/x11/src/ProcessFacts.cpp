#include "ProcessFacts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/values/Utf8.h"

namespace platform::xdg {

namespace {

std::filesystem::path procOf(pid_t pid) { return "/proc/" + std::to_string(pid); }

// A file of /proc, whole: its size shows only as it is read.
std::string readWhole(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The process that started it; none when it is gone.
std::optional<pid_t> parentOf(pid_t pid) {
    const std::string stat = readWhole(procOf(pid) / "stat");
    // The name in parentheses may hold anything: the fields after it count from its end.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    if (!(fields >> state >> parent) || parent <= 0) return std::nullopt;
    return static_cast<pid_t>(parent);
}

// The pipes the process holds an end of: each pipe's inode, and whether the end is the one
// written to.
std::vector<std::pair<std::string, bool>> pipeEnds(pid_t pid) {
    std::vector<std::pair<std::string, bool>> ends;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(procOf(pid) / "fd", error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
        if (unreadable || !target.starts_with("pipe:")) continue;
        // The descriptor's flags, in octal: its access mode in the lowest two bits.
        std::istringstream info(readWhole(procOf(pid) / "fdinfo" / entry.path().filename()));
        for (std::string field; info >> field;) {
            if (field != "flags:") continue;
            unsigned long flags = 0;
            info >> std::oct >> flags;
            ends.emplace_back(target, (flags & 3) == 1);
            break;
        }
    }
    return ends;
}

}  // namespace

bool talkThroughPipe(pid_t one, pid_t other) {
    const auto ends = pipeEnds(one);
    if (ends.empty()) return false;
    const auto others = pipeEnds(other);
    return std::any_of(ends.begin(), ends.end(), [&](const auto& end) {
        return std::find(others.begin(), others.end(), std::pair{end.first, !end.second}) !=
               others.end();
    });
}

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
    // A chain of parents ends at the first process; the bound only guards against a chain
    // that changes while it is walked.
    constexpr std::size_t deepest = 256;
    for (auto parent = parentOf(pid); parent && facts.ancestors.size() < deepest;
         parent = parentOf(*parent)) {
        facts.ancestors.push_back(*parent);
    }
    return facts;
}

std::optional<std::string> processName(pid_t pid) {
    std::string name = readWhole(procOf(pid) / "comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
    if (name.empty()) return std::nullopt;
    return latin1ToUtf8(name);
}

}  // namespace platform::xdg
