#include "platform/desktop/x11/KeyFile.h"

#include "platform/system/RegularFile.h"
#include "platform/values/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

std::string_view trim(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

KeyFile KeyFile::parse(std::string_view text) {
    KeyFile file;
    // Entries before the first group, and those of a group seen before, go nowhere.
    Group* current = nullptr;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        line = trim(line);
        if (line.empty() || line.front() == '#' || !isValidUtf8(line)) continue;
        if (line.front() == '[') {
            current = nullptr;
            if (line.back() != ']' || line.size() < 3) continue;
            std::string name{line.substr(1, line.size() - 2)};
            if (name.find_first_of("[]") != std::string::npos || file.find(name)) continue;
            file.groups_.push_back({std::move(name), {}});
            current = &file.groups_.back();
            continue;
        }
        auto equals = line.find('=');
        if (!current || equals == std::string_view::npos) continue;
        std::string key{trim(line.substr(0, equals))};
        if (key.empty()) continue;
        auto& entries = current->entries;
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const auto& entry) { return entry.first == key; })) {
            continue;
        }
        entries.emplace_back(std::move(key), std::string{trim(line.substr(equals + 1))});
    }
    return file;
}

std::optional<KeyFile> KeyFile::read(const std::filesystem::path& path) {
    RegularFileContents contents = readRegularFile(path, maximumSize);
    if (contents.state != RegularFileContents::State::read) return std::nullopt;
    const Data& bytes = contents.bytes;
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

const KeyFile::Group* KeyFile::find(std::string_view group) const {
    for (const Group& candidate : groups_) {
        if (candidate.name == group) return &candidate;
    }
    return nullptr;
}

bool KeyFile::hasGroup(std::string_view group) const { return find(group) != nullptr; }

const std::vector<std::pair<std::string, std::string>>* KeyFile::entries(
    std::string_view group) const {
    const Group* found = find(group);
    return found ? &found->entries : nullptr;
}

const std::string* KeyFile::raw(std::string_view group, std::string_view key) const {
    const Group* found = find(group);
    if (!found) return nullptr;
    for (const auto& [name, value] : found->entries) {
        if (name == key) return &value;
    }
    return nullptr;
}

std::string unescapeKeyFileValue(std::string_view raw) {
    std::string result;
    result.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            result += raw[i];
            continue;
        }
        char next = raw[i + 1];
        switch (next) {
            case 's':
                result += ' ';
                break;
            case 'n':
                result += '\n';
                break;
            case 't':
                result += '\t';
                break;
            case 'r':
                result += '\r';
                break;
            case '\\':
                result += '\\';
                break;
            default:
                result += '\\';
                result += next;
                break;
        }
        ++i;
    }
    return result;
}

std::vector<std::string> splitKeyFileList(std::string_view raw) {
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            if (raw[i + 1] == ';') {
                item += ';';
            } else {
                // Left for the unescaping of the item, whole, so that "\\;" stays a
                // backslash before a separator.
                item += raw[i];
                item += raw[i + 1];
            }
            ++i;
        } else if (raw[i] == ';') {
            items.push_back(unescapeKeyFileValue(item));
            item.clear();
        } else {
            item += raw[i];
        }
    }
    if (!item.empty()) items.push_back(unescapeKeyFileValue(item));
    return items;
}

std::vector<std::string> localizedKeys(std::string_view key, std::string_view locale) {
    // lang_COUNTRY.ENCODING@MODIFIER, every part but lang optional; the encoding never
    // takes part in the match.
    std::string_view modifier;
    if (auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    if (auto dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    std::string_view language = locale;
    std::string_view country;
    if (auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        language = locale.substr(0, underscore);
        country = locale.substr(underscore + 1);
    }
    if (language.empty() || language == "C" || language == "POSIX") return {};

    std::vector<std::string> keys;
    auto add = [&](std::string_view lang, std::string_view land, std::string_view mod) {
        std::string qualified{lang};
        if (!land.empty()) qualified += "_" + std::string{land};
        if (!mod.empty()) qualified += "@" + std::string{mod};
        keys.push_back(std::string{key} + "[" + qualified + "]");
    };
    if (!country.empty() && !modifier.empty()) add(language, country, modifier);
    if (!country.empty()) add(language, country, {});
    if (!modifier.empty()) add(language, {}, modifier);
    add(language, {}, {});
    return keys;
}

}  // namespace platform
