#include "platform/desktop/x11/DesktopEntry.h"

#include <cstdio>

namespace platform {

namespace {

constexpr std::string_view group = "Desktop Entry";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Splits the (unescaped) Exec value into arguments. Inside double quotes a backslash
// escapes '"', '`', '$' and '\'; outside them every character but white space and quotes
// stands for itself: no shell reads the result, so nothing else is special.
std::optional<std::vector<std::string>> tokenize(std::string_view line) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (isSpace(c)) {
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            inArgument = true;
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                char q = line[i];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\' && i + 1 < line.size() &&
                    std::string_view{"\"`$\\"}.find(line[i + 1]) != std::string_view::npos) {
                    q = line[++i];
                }
                current += q;
            }
            if (!closed) return std::nullopt;
        } else {
            inArgument = true;
            current += c;
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    if (arguments.empty() || arguments.front().empty()) return std::nullopt;
    return arguments;
}

// The field codes in the argument ('f' for %f ...), "%%" not counted.
std::string fieldCodes(std::string_view argument) {
    std::string codes;
    for (std::size_t i = 0; i + 1 < argument.size(); ++i) {
        if (argument[i] != '%') continue;
        if (argument[i + 1] != '%') codes += argument[i + 1];
        ++i;
    }
    return codes;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::fromKeyFile(const KeyFile& file) {
    if (!file.hasGroup(group)) return std::nullopt;
    return DesktopEntry{file};
}

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    return fromKeyFile(KeyFile::parse(text));
}

std::optional<DesktopEntry> DesktopEntry::read(const std::filesystem::path& file) {
    auto keyFile = KeyFile::read(file);
    if (!keyFile) return std::nullopt;
    return fromKeyFile(*keyFile);
}

const std::string* DesktopEntry::raw(std::string_view key) const { return file_.raw(group, key); }

std::optional<std::string> DesktopEntry::string(std::string_view key) const {
    const std::string* value = raw(key);
    if (!value) return std::nullopt;
    return unescapeKeyFileValue(*value);
}

std::optional<std::string> DesktopEntry::translation(std::string_view key,
                                                     std::string_view locale) const {
    for (const std::string& localized : localizedKeys(key, locale)) {
        if (const std::string* value = raw(localized)) return unescapeKeyFileValue(*value);
    }
    return std::nullopt;
}

std::optional<std::string> DesktopEntry::localeString(std::string_view key,
                                                      std::string_view locale) const {
    if (auto translated = translation(key, locale)) return translated;
    return string(key);
}

std::optional<bool> DesktopEntry::boolean(std::string_view key) const {
    const std::string* value = raw(key);
    if (!value) return std::nullopt;
    if (*value == "true") return true;
    if (*value == "false") return false;
    return std::nullopt;
}

std::vector<std::string> DesktopEntry::strings(std::string_view key) const {
    const std::string* value = raw(key);
    if (!value) return {};
    return splitKeyFileList(*value);
}

std::optional<std::vector<std::string>> DesktopEntry::execArguments() const {
    auto line = string("Exec");
    if (!line) return std::nullopt;
    return tokenize(*line);
}

std::optional<std::string> DesktopEntry::program() const {
    auto arguments = execArguments();
    if (!arguments) return std::nullopt;
    std::size_t i = 0;
    if (std::filesystem::path((*arguments)[0]).filename() == "env") {
        for (i = 1; i < arguments->size(); ++i) {
            const std::string& argument = (*arguments)[i];
            if (argument.find('=') == std::string::npos && argument.rfind('-', 0) != 0) break;
        }
    }
    if (i >= arguments->size() || (*arguments)[i].empty()) return std::nullopt;
    return (*arguments)[i];
}

std::vector<std::vector<std::string>> DesktopEntry::commandLines(
    const std::vector<std::filesystem::path>& files, const std::filesystem::path& entryFile,
    std::string_view locale) const {
    auto arguments = execArguments();
    // The program must be named by the line itself: a field code there would run one of
    // the files.
    if (!arguments || !fieldCodes(arguments->front()).empty()) return {};

    bool takesOne = false;
    for (const std::string& argument : *arguments) {
        if (fieldCodes(argument).find_first_of("fu") != std::string::npos) takesOne = true;
    }
    const std::string name = localeString("Name", locale).value_or("");
    const std::string icon = string("Icon").value_or("");

    // `file` is the one file of this command line, when the line takes single files.
    auto expand = [&](const std::filesystem::path* file) {
        std::vector<std::string> result;
        for (const std::string& argument : *arguments) {
            if (argument == "%F" || argument == "%U") {
                for (const auto& each : files) {
                    result.push_back(argument == "%F" ? each.string() : fileURI(each));
                }
                continue;
            }
            if (argument == "%i") {
                if (!icon.empty()) {
                    result.push_back("--icon");
                    result.push_back(icon);
                }
                continue;
            }
            std::string expanded;
            for (std::size_t i = 0; i < argument.size(); ++i) {
                if (argument[i] != '%' || i + 1 == argument.size()) {
                    expanded += argument[i];
                    continue;
                }
                switch (argument[++i]) {
                    case '%':
                        expanded += '%';
                        break;
                    case 'f':
                        if (file) expanded += file->string();
                        break;
                    case 'u':
                        if (file) expanded += fileURI(*file);
                        break;
                    case 'c':
                        expanded += name;
                        break;
                    case 'k':
                        expanded += entryFile.string();
                        break;
                    default:
                        // Obsolete codes (%d, %D, %n, %N, %v, %m), list codes inside an
                        // argument and unknown ones stand for nothing.
                        break;
                }
            }
            // An argument that was only field codes standing for nothing goes away.
            if (expanded.empty() && !argument.empty()) continue;
            result.push_back(std::move(expanded));
        }
        return result;
    };

    std::vector<std::vector<std::string>> lines;
    if (takesOne && files.size() > 1) {
        for (const auto& file : files) lines.push_back(expand(&file));
    } else {
        lines.push_back(expand(files.empty() || !takesOne ? nullptr : &files.front()));
    }
    return lines;
}

std::string fileURI(const std::filesystem::path& path) {
    std::string uri = "file://";
    for (char c : path.string()) {
        auto byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                     (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                     c == '/';
        if (plain) {
            uri += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    return uri;
}

}  // namespace platform
