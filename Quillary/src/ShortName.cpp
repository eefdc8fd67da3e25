#include "Quillary/ShortName.h"

#include "Quillary/AppInfo.h"

namespace quillary {
namespace {

bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool spellsAt(std::string_view name, std::size_t at, std::string_view program) {
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (lowered(name[at + i]) != lowered(program[i])) return false;
    }
    return true;
}

}  // namespace

std::string shortName(std::string_view name, std::string_view program) {
    if (program.empty() || program.size() > name.size()) return std::string(name);
    for (std::size_t at = 0; at + program.size() <= name.size(); ++at) {
        const std::size_t end = at + program.size();
        const bool apart = (at == 0 || !isWordCharacter(name[at - 1])) &&
                           (end == name.size() || !isWordCharacter(name[end]));
        if (apart && spellsAt(name, at, program)) return std::string(name.substr(at, program.size()));
    }
    return std::string(name);
}

std::optional<std::string> shortBundleName(const platform::Bundle& bundle) {
    std::optional<std::string> name = bundleName(bundle);
    if (!name || !bundle.infoDictionary) return name;
    const platform::PropertyListValue* program = bundle.infoDictionary->find("CFBundleExecutable");
    if (!program || !program->string()) return name;
    return shortName(*name, *program->string());
}

}  // namespace quillary
