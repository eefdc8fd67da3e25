#include "platform/desktop/x11/DesktopEntryCatalog.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>

namespace platform {

namespace {

// Directories below an applications directory are followed this deep, so a link loop or
// a pathological tree cannot keep the scan going.
constexpr int maximumDepth = 8;

constexpr std::string_view suffix = ".desktop";

// File systems keep modification times in coarse steps; a directory changed this recently
// may change again without its time moving.
constexpr auto timeGranularity = std::chrono::seconds(2);

bool hasSuffix(const std::string& name) {
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::optional<std::filesystem::file_time_type> modificationTime(
    const std::filesystem::path& directory) {
    std::error_code error;
    auto time = std::filesystem::last_write_time(directory, error);
    if (error) return std::nullopt;
    return time;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return lowerAscii(std::string(a)) == lowerAscii(std::string(b));
}

// Whether the entry's id, the last dotted part of its id (org.example.Editor), its
// StartupWMClass or its Name is one of the class names.
bool namesClass(const InstalledEntry& installed, const std::vector<std::string>& classNames) {
    std::string id = installed.id.substr(0, installed.id.size() - suffix.size());
    const std::string lastPart = id.substr(id.rfind('.') + 1);
    const auto startupClass = installed.entry.string("StartupWMClass");
    const auto name = installed.entry.string("Name");
    for (const std::string& className : classNames) {
        if (equalIgnoringCase(id, className) || equalIgnoringCase(lastPart, className) ||
            (startupClass && equalIgnoringCase(*startupClass, className)) ||
            (name && equalIgnoringCase(*name, className))) {
            return true;
        }
    }
    return false;
}

// Whether the process's arguments hold every argument that Exec gives its program, field
// codes (the files it is handed) aside.
bool boresOut(const std::vector<std::string>& exec, const std::string& program,
              const std::vector<std::string>& arguments) {
    auto it = std::find(exec.begin(), exec.end(), program);
    if (it == exec.end()) return false;
    for (++it; it != exec.end(); ++it) {
        if (it->find('%') != std::string::npos) continue;
        if (std::find(arguments.begin(), arguments.end(), *it) == arguments.end()) return false;
    }
    return true;
}

// Whether the process runs the entry's program: the program's file name is that of its
// executable, and no interpreter's, whose name says nothing of the program it runs.
bool runsProgramOf(const InstalledEntry& installed, const ApplicationTraits& traits) {
    const std::optional<std::string> program = installed.entry.program();
    if (!program) return false;
    const std::string name = std::filesystem::path(*program).filename().string();
    return !isInterpreter(name) && std::find(traits.executableNames.begin(),
                                             traits.executableNames.end(),
                                             name) != traits.executableNames.end();
}

}  // namespace

ActivationPolicy activationPolicyOf(const InstalledEntry& installed,
                                    const ApplicationTraits& traits) {
    return installed.entry.noDisplay() && !traits.hasOrdinaryWindows ? ActivationPolicy::accessory
                                                                     : ActivationPolicy::regular;
}

bool isInterpreter(std::string_view executableName) {
    // The versioned names too: python3.11, perl5.36.0, wish8.6, ruby3.1.
    const std::size_t end = executableName.find_last_not_of("0123456789.");
    if (end == std::string_view::npos) return false;
    const std::string_view base = executableName.substr(0, end + 1);
    static constexpr std::string_view interpreters[] = {
        "python", "pypy", "perl", "ruby", "node",  "nodejs", "java",   "sh",  "bash", "dash", "zsh",
        "ksh",    "mksh", "fish", "wish", "tclsh", "lua",    "luajit", "php", "gjs",  "mono"};
    return std::find(std::begin(interpreters), std::end(interpreters), base) !=
           std::end(interpreters);
}

DesktopEntryCatalog::DesktopEntryCatalog(std::vector<std::filesystem::path> directories)
    : directories_(std::move(directories)) {}

bool DesktopEntryCatalog::changed() const {
    if (racy_) return true;
    for (const auto& directory : directories_) {
        auto it = seen_.find(directory);
        auto time = modificationTime(directory);
        // A directory that appeared, went away or changed.
        if ((it == seen_.end()) != !time) return true;
        if (time && it->second != *time) return true;
    }
    for (const auto& [directory, time] : seen_) {
        if (modificationTime(directory) != time) return true;
    }
    return false;
}

void DesktopEntryCatalog::refresh() {
    if (scanned_ && !changed()) return;
    scan();
    scanned_ = true;
}

void DesktopEntryCatalog::scan() {
    const auto start = std::filesystem::file_time_type::clock::now();
    seen_.clear();
    entries_.clear();
    byId_.clear();
    // Ids taken by a more important directory, including those its hidden entries delete.
    std::set<std::string, std::less<>> taken;
    for (const auto& root : directories_) {
        auto rootTime = modificationTime(root);
        if (!rootTime) continue;
        seen_[root] = *rootTime;
        std::vector<std::shared_ptr<const InstalledEntry>> found;
        std::set<std::string, std::less<>> takenHere;
        std::error_code error;
        std::filesystem::recursive_directory_iterator it{
            root, std::filesystem::directory_options::skip_permission_denied, error};
        for (; !error && it != std::filesystem::recursive_directory_iterator{};
             it.increment(error)) {
            const auto& item = *it;
            std::error_code statError;
            if (item.is_directory(statError)) {
                if (it.depth() >= maximumDepth) {
                    it.disable_recursion_pending();
                } else if (auto time = modificationTime(item.path())) {
                    seen_[item.path()] = *time;
                }
                continue;
            }
            std::string name = item.path().filename().string();
            if (!hasSuffix(name)) continue;
            std::string id = item.path().lexically_relative(root).string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (taken.count(id) || takenHere.count(id)) continue;
            auto entry = DesktopEntry::read(item.path());
            // A file that is no desktop entry takes no id.
            if (!entry) continue;
            takenHere.insert(id);
            if (entry->isHidden() || !entry->isApplication()) continue;
            found.push_back(std::make_shared<const InstalledEntry>(
                InstalledEntry{id, item.path(), std::move(*entry)}));
        }
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a->id < b->id; });
        for (auto& entry : found) {
            byId_.emplace(entry->id, entry);
            entries_.push_back(std::move(entry));
        }
        taken.insert(takenHere.begin(), takenHere.end());
    }
    racy_ = std::any_of(seen_.begin(), seen_.end(),
                        [&](const auto& entry) { return entry.second + timeGranularity > start; });
}

std::shared_ptr<const InstalledEntry> DesktopEntryCatalog::find(const std::string& id) {
    std::lock_guard lock{mutex_};
    refresh();
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

std::shared_ptr<const InstalledEntry> DesktopEntryCatalog::findFile(
    const std::filesystem::path& file) {
    std::lock_guard lock{mutex_};
    refresh();
    auto normal = file.lexically_normal();
    for (const auto& entry : entries_) {
        if (entry->file.lexically_normal() == normal) return entry;
    }
    return nullptr;
}

std::vector<std::shared_ptr<const InstalledEntry>> DesktopEntryCatalog::all() {
    std::lock_guard lock{mutex_};
    refresh();
    return entries_;
}

std::shared_ptr<const InstalledEntry> DesktopEntryCatalog::match(const ApplicationTraits& traits,
                                                                 std::string_view fileManager) {
    std::lock_guard lock{mutex_};
    refresh();
    if (!fileManager.empty()) {
        if (auto it = byId_.find(fileManager);
            it != byId_.end() && runsProgramOf(*it->second, traits)) {
            return it->second;
        }
    }
    if (traits.applicationId && !traits.applicationId->empty()) {
        if (auto it = byId_.find(*traits.applicationId + std::string{suffix}); it != byId_.end()) {
            return it->second;
        }
    }
    std::vector<std::string> classNames;
    for (const auto& name : {traits.className, traits.instanceName}) {
        if (name && !name->empty()) classNames.push_back(*name);
    }
    for (const std::string& name : classNames) {
        for (const auto& entry : entries_) {
            if (entry->entry.string("StartupWMClass") == name) return entry;
        }
    }
    for (const std::string& name : classNames) {
        std::string wanted = lowerAscii(name) + std::string{suffix};
        for (const auto& entry : entries_) {
            if (lowerAscii(entry->id) == wanted) return entry;
        }
    }
    std::shared_ptr<const InstalledEntry> best;
    int bestRank = -1;
    for (const auto& entry : entries_) {
        if (!runsProgramOf(*entry, traits)) continue;
        auto arguments = entry->entry.execArguments();
        auto program = entry->entry.program();
        if (!arguments || !program) continue;
        const int rank = (namesClass(*entry, classNames) ? 4 : 0) +
                         (boresOut(*arguments, *program, traits.arguments) ? 2 : 0) +
                         (entry->entry.noDisplay() ? 0 : 1);
        if (rank > bestRank) {
            best = entry;
            bestRank = rank;
        }
    }
    if (best && best->entry.noDisplay() && traits.hasOrdinaryWindows) return nullptr;
    return best;
}

}  // namespace platform
